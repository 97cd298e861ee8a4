@ A 512-byte EEPROM driven the way games drive it: DMA 3 moves one halfword per bit, a
@ request carries a 6-bit block address. Writes block 5, polls until the chip is ready,
@ reads the block back and compares (1); then writes block 6 and checks block 5 is kept (2).
@ The ROM carries the "EEPROM_V" tag, so the session fits an EEPROM.
  .include "guest.inc"

  .equ BITS, 0x02001000            @ outgoing request, one halfword per bit
  .equ READ_BACK, 0x02002000       @ 68 halfwords read from the chip
  .equ DMA3, 0x040000D4

start:
  TEST 1
  mov r4, #5
  adr r5, data_a
  bl write_block
  bl read_block
  adr r5, data_a
  bl compare
  bne fail

  TEST 2
  mov r4, #6
  adr r5, data_b
  bl write_block
  mov r4, #5
  bl read_block
  adr r5, data_a
  bl compare
  bne fail
  mov r4, #6
  bl read_block
  adr r5, data_b
  bl compare
  bne fail
  b pass

@ r4: block, r5: 8 data bytes. Sends 1, 0, the address, the data and a stop bit, then polls
@ the chip until it reads 1 (with a bound).
write_block:
  mov r11, lr
  ldr r0, =BITS
  mov r1, #1
  strh r1, [r0], #2
  mov r1, #0
  strh r1, [r0], #2
  mov r2, r4
  mov r3, #6
  bl put_bits
  mov r6, #0
1:
  ldrb r2, [r5, r6]
  mov r3, #8
  bl put_bits
  add r6, r6, #1
  cmp r6, #8
  blt 1b
  mov r1, #0
  strh r1, [r0], #2                @ stop bit
  ldr r0, =BITS
  ldr r1, =0x0D000000
  mov r2, #73
  bl dma3
  ldr r0, =0x0D000000
  ldr r2, =100000
2:
  ldrh r1, [r0]
  tst r1, #1
  bne 3f
  subs r2, r2, #1
  bne 2b
3:
  mov pc, r11

@ r4: block. Sends 1, 1, the address and a stop bit, then reads 68 bits.
read_block:
  mov r11, lr
  ldr r0, =BITS
  mov r1, #1
  strh r1, [r0], #2
  strh r1, [r0], #2
  mov r2, r4
  mov r3, #6
  bl put_bits
  mov r1, #0
  strh r1, [r0], #2
  ldr r0, =BITS
  ldr r1, =0x0D000000
  mov r2, #9
  bl dma3
  ldr r0, =0x0D000000
  ldr r1, =READ_BACK
  mov r2, #68
  bl dma3
  mov pc, r11

@ Z set when the 64 bits read back (after 4 leading bits) equal the 8 bytes at r5.
compare:
  ldr r0, =READ_BACK + 8
  mov r6, #0
1:
  mov r2, #0
  mov r3, #8
2:
  ldrh r1, [r0], #2
  and r1, r1, #1
  orr r2, r1, r2, lsl #1
  subs r3, r3, #1
  bne 2b
  ldrb r1, [r5, r6]
  cmp r1, r2
  movne pc, lr
  add r6, r6, #1
  cmp r6, #8
  blt 1b
  cmp r0, r0
  mov pc, lr

@ Stores the r3 low bits of r2, most significant first, one halfword each at r0 (advanced).
put_bits:
  subs r3, r3, #1
  movmi pc, lr
  mov r1, r2, lsr r3
  and r1, r1, #1
  strh r1, [r0], #2
  b put_bits

@ DMA 3: r2 halfwords from r0 to r1, both incrementing; waits for the end.
dma3:
  ldr r3, =DMA3
  str r0, [r3]
  str r1, [r3, #4]
  orr r2, r2, #0x80000000
  str r2, [r3, #8]
1:
  ldr r2, [r3, #8]
  tst r2, #0x80000000
  bne 1b
  mov pc, lr

data_a:
  .byte 0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67
data_b:
  .byte 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01
  .ascii "EEPROM_V124"
  .balign 4
  .ltorg
