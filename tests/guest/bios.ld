/* Test BIOS images: vectors at 0, at most 16 KiB. */
ENTRY(_start)
SECTIONS
{
  . = 0x00000000;
  .text : { *(.text*) *(.rodata*) *(.data*) }
  /DISCARD/ : { *(.ARM.attributes) *(.comment) }
}
