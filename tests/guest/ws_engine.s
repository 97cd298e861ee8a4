@ The widescreen test engine with the console's own 32-column map (see ws_engine.inc).
  .equ WIDE, 0
  .include "ws_engine.inc"
