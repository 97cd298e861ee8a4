/* Cartridge images: everything in ROM from 0x08000000, header first. */
ENTRY(_start)
SECTIONS
{
  . = 0x08000000;
  .text : { *(.text*) *(.rodata*) *(.data*) }
  /DISCARD/ : { *(.ARM.attributes) *(.comment) }
}
