/* The compressed resource bundle of the pages, carried inside the executable. */
  .section .rodata
  .balign 16
  .global vextral_ui_bundle_start
vextral_ui_bundle_start:
  .incbin VEXTRAL_UI_BUNDLE
  .global vextral_ui_bundle_end
vextral_ui_bundle_end:
  .byte 0
  .section .note.GNU-stack,"",@progbits
