@ The widescreen test engine drawing the wider world into a 64-column map itself: the
@ reference for the margins the sidecar supplies (see ws_engine.inc).
  .equ WIDE, 1
  .include "ws_engine.inc"
