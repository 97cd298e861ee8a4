@ The long variant: the code after the jump runs past the handler's step limit.
  .include "irq_resume_in_irq_mode.inc"
  PROGRAM 1500000
