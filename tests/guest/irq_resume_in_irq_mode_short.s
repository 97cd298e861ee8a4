@ The short variant: the code after the jump ends long before the handler's step limit.
  .include "irq_resume_in_irq_mode.inc"
  PROGRAM 1000
