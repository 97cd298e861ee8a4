@ Plays a steady 1024 Hz square wave on sound channel 1 (50 % duty, full volume, both
@ speakers) and idles, so a windowed run's audio output can be checked for that tone.
@ Channel 1 frequency: 131072 / (2048 - n) Hz with n = 1920.
  .include "guest.inc"

start:
  ldr r0, =0x04000000
  mov r1, #0x80
  strh r1, [r0, #0x84]             @ SOUNDCNT_X: sound on
  ldr r1, =0x1177
  strh r1, [r0, #0x80]             @ SOUNDCNT_L: channel 1 left and right, volume 7
  mov r1, #0x0002
  strh r1, [r0, #0x82]             @ SOUNDCNT_H: PSG at full volume
  mov r1, #0
  strh r1, [r0, #0x60]             @ SOUND1CNT_L: no sweep
  ldr r1, =0xF080
  strh r1, [r0, #0x62]             @ SOUND1CNT_H: volume 15, no envelope step, 50 % duty
  ldr r1, =0x8780                  @ SOUND1CNT_X: restart, n = 1920 (0x780)
  strh r1, [r0, #0x64]
  b pass
  .ltorg
