; SuperFX board check cartridge (LoROM, map $20, chipset $13: SuperFX with
; RAM, 64 KiB of it). The S-CPU sets up the GSU (screen base 0, 4 bpp,
; 128 rows, ROM and RAM given to the GSU) and starts the picture program at
; $01:8000 from a routine in work RAM, where it waits for the GSU to stop:
; while the GSU owns ROM the S-CPU sees the fixed vector bytes, so an NMI
; lands at $0108, where a work-RAM stub counts it. The program fills five
; rectangles and a dithered diagonal band, idles a few frames so that NMIs
; arrive meanwhile, ends the drawing with RPIX and stops, which raises the
; IRQ. The S-CPU then copies the 16 KiB of characters to VRAM and shows
; them on BG1 (mode 1, tile (col, row) = col * 16 + row, the GSU's layout
; for 128 rows), and from then on restarts a busy job at $02:8000 at the
; fast clock: a plot-heavy fill elsewhere in RAM and a cache-resident ALU
; loop. The picture on screen stays.
;
; Picture (x, y, width, height, colour), drawn in this order:
;   (8, 8, 64, 40, 1) (40, 24, 80, 56, 2) (136, 8, 104, 32, 3)
;   (16, 88, 96, 32, 4) (200, 40, 48, 80, 6)
;   then rows 64-127, x from 128 + (y - 64), 16 pixels, COLR $5A dithered:
;   colour 10 where (x ^ y) is even, 5 where odd.
; Palette: 0 black, 1 red, 2 green, 3 blue, 4 white, 5 yellow, 6 magenta,
; 10 cyan (BGR555 table `palette`).
;
; Work RAM results (bank $7E):
;   $0300  u8   NMIs taken through the fixed vector ($0108 stub)
;   $0301  u8   NMIs taken through the ROM vector
;   $0302  u8   GSU IRQs taken
;   $0304  u16  $C0DE once the picture is on screen
;   $0306  u8   busy-job restarts
; Bank 3 ($03:8000) holds every GSU mnemonic once, never run: the tests
; check its bytes against their GSU encoder.
.p816
.include "header.inc"
.include "regs.inc"
.include "init.inc"
.include "gsu.inc"

NMI_GSU   = $0300
NMI_ROM   = $0301
IRQ_COUNT = $0302
DONE      = $0304
BUSY_RUNS = $0306
TMP       = $0308
STUBS     = $0108               ; NMI stub, then the start-and-wait routine
RUN_GSU   = $0110

GSU_R15L  = $301E
GSU_R15H  = $301F
GSU_SFR   = $3030
GSU_SFRH  = $3031
GSU_PBR   = $3034
GSU_CFGR  = $3037
GSU_SCBR  = $3038
GSU_CLSR  = $3039
GSU_SCMR  = $303A

.segment "CODE"
reset:
    CART_INIT
    .a8
    .i16
    ldx #0
@copy:
    lda stubs, x
    sta STUBS, x
    inx
    cpx #stubs_end - stubs
    bne @copy
    stz GSU_SCBR
    stz GSU_CLSR                ; the slow clock for the picture
    stz GSU_CFGR                ; IRQ at STOP
    lda #$19                    ; 4 bpp, 128 rows, RAM and ROM to the GSU
    sta GSU_SCMR
    lda #$01
    sta GSU_PBR
    stz GSU_R15L
    lda #$80
    sta NMITIMEN
    cli
    jsr RUN_GSU
@irq:
    lda IRQ_COUNT
    beq @irq

    ; The characters: $70:0000-$3FFF to VRAM words $0000-$1FFF.
    lda #$80
    sta VMAIN
    stz VMADDL
    stz VMADDH
    CART_DMA_COPY $01, VMDATAL, $700000, $4000
    ; Tile 512 (VRAM words $2000-$200F) blank.
    ldx #$2000
    stx VMADDL
    ldx #16
@blank:
    stz VMDATAL
    stz VMDATAH
    dex
    bne @blank
    ; The map at $4000: rows 0-15 the GSU's columns of 16 tiles, the rest blank.
    ldx #$4000
    stx VMADDL
    rep #$20
    .a16
    ldy #0
@row:
    sty TMP
    ldx #0
@col:
    cpy #16
    bcs @empty
    txa
    asl
    asl
    asl
    asl
    ora TMP
    bra @put
@empty:
    lda #$0200
@put:
    sta VMDATAL
    inx
    cpx #32
    bne @col
    iny
    cpy #32
    bne @row
    sep #$20
    .a8
    stz CGADD
    ldx #0
@pal:
    lda palette, x
    sta CGDATA
    inx
    cpx #32
    bne @pal
    lda #$01
    sta BGMODE
    lda #$40
    sta BG1SC
    stz BG12NBA
    lda #$FF                    ; vertical offset -1: screen row 0 shows BG row 0
    sta BG1VOFS
    lda #$03
    sta BG1VOFS
    lda #$01
    sta TM
    lda #$0F
    sta INIDISP
    ldx #$C0DE
    stx DONE

    ; The busy job, restarted for ever at the fast clock.
    lda #$01
    sta GSU_CLSR
    lda #$20                    ; screen base 32 KiB: away from the picture
    sta GSU_SCBR
    lda #$02
    sta GSU_PBR
forever:
    stz GSU_R15L
    jsr RUN_GSU
    inc BUSY_RUNS
    bra forever

irq:
    php
    sep #$20
    pha
    lda GSU_SFRH                ; acknowledges the GSU's IRQ
    inc IRQ_COUNT
    pla
    plp
    rti

nmi:
    php
    sep #$20
    inc NMI_ROM
    plp
    rti

; Copied to $0108: the NMI stub the fixed vector points at, then at $0110
; the routine that starts the GSU at $8000 and waits for its STOP (halted
; between interrupts). Neither may touch ROM while the GSU owns it.
stubs:
    php                         ; $0108
    sep #$20
    inc NMI_GSU
    plp
    rti
    .assert * - stubs = RUN_GSU - STUBS, error, "the NMI stub must end at $0110"
    lda #$80                    ; $0110 (8-bit A)
    sta GSU_R15H
@wait:
    wai                         ; until the STOP's IRQ, or an NMI
    lda GSU_SFR
    and #$20
    bne @wait
    rts
stubs_end:

palette:
    .word $0000, $001F, $03E0, $7C00, $7FFF, $03FF, $7C1F, $0000
    .word $0000, $0000, $7FE0, $0000, $0000, $0000, $0000, $0000

.segment "BANK01"
; The picture. `rect` fills R5 rows of R4 pixels from (R3, R2) in COLR and
; returns through R11.
.macro RECT x0, y0, w, h, c
    fx_ibt 0, c
    fx_color
    fx_iwt 3, x0
    fx_iwt 2, y0
    fx_iwt 4, w
    fx_iwt 5, h
    fx_link 4
    fx_iwt 15, rect
    fx_nop
.endmacro

picture:
    fx_ibt 0, 0
    fx_cmode                    ; plain plotting
    RECT 8, 8, 64, 40, 1
    RECT 40, 24, 80, 56, 2
    RECT 136, 8, 104, 32, 3
    RECT 16, 88, 96, 32, 4
    RECT 200, 40, 48, 80, 6
    ; The dithered diagonal band.
    fx_ibt 0, 2
    fx_cmode
    fx_iwt 0, $5A
    fx_color
    fx_iwt 2, 64
    fx_iwt 3, 128
    fx_iwt 5, 64
    fx_iwt 13, diag_px
diag_row:
    fx_with 3
    fx_to 1                     ; R1 = x0
    fx_ibt 12, 16
diag_px:
    fx_plot
    fx_loop
    fx_nop
    fx_inc 2
    fx_inc 3
    fx_dec 5
    fx_bne diag_row
    fx_nop
    fx_ibt 0, 0
    fx_cmode
    ; Idle a few frames: 2 x 65536 rounds.
    fx_ibt 6, 2
idle:
    fx_iwt 12, 0
    fx_iwt 13, idle_loop
idle_loop:
    fx_loop
    fx_nop
    fx_dec 6
    fx_bne idle
    fx_nop
    fx_rpix                     ; the pixel caches reach RAM
    fx_stop
    fx_nop

rect:
    fx_iwt 13, rect_px
rect_row:
    fx_with 3
    fx_to 1                     ; R1 = x0
    fx_with 4
    fx_to 12                    ; R12 = width
rect_px:
    fx_plot
    fx_loop
    fx_nop
    fx_inc 2
    fx_dec 5
    fx_bne rect_row
    fx_nop
    fx_jmp 11
    fx_nop

.segment "BANK02"
; The busy job: 64 rows of 128 pixels in changing colours, then a loop of
; multiplies and adds that runs from the instruction cache.
busy:
    fx_ibt 0, 0
    fx_cmode
    fx_iwt 2, 0
    fx_ibt 5, 64
    fx_iwt 13, busy_px
busy_row:
    fx_iwt 1, 0
    fx_with 2
    fx_to 0
    fx_color                    ; colour from the row
    fx_iwt 12, 128
busy_px:
    fx_plot
    fx_loop
    fx_nop
    fx_inc 2
    fx_dec 5
    fx_bne busy_row
    fx_nop
    fx_cache
    fx_iwt 12, 3000
    fx_iwt 13, busy_alu
    fx_iwt 6, $1234
busy_alu:
    fx_with 3
    fx_addi 7
    fx_from 3
    fx_to 4
    fx_fmult
    fx_with 4
    fx_umult 3
    fx_loop
    fx_nop
    fx_rpix
    fx_stop
    fx_nop

.segment "BANK03"
; Every mnemonic once, in the tests' order; never run.
mnemonics:
    fx_stop
    fx_nop
    fx_cache
    fx_lsr
    fx_rol
    fx_bra m_back
m_back:
    fx_bge m_back
    fx_blt m_fwd
    fx_bne m_fwd
    fx_beq m_fwd
    fx_bpl m_fwd
    fx_bmi m_fwd
    fx_bcc m_fwd
    fx_bcs m_fwd
    fx_bvc m_fwd
    fx_bvs m_fwd
m_fwd:
    fx_to 15
    fx_with 14
    fx_stw 11
    fx_stb 10
    fx_loop
    fx_alt1
    fx_alt2
    fx_alt3
    fx_ldw 9
    fx_ldb 8
    fx_plot
    fx_rpix
    fx_swap
    fx_color
    fx_cmode
    fx_not
    fx_add 1
    fx_adc 2
    fx_addi 3
    fx_adci 4
    fx_sub 5
    fx_sbc 6
    fx_subi 7
    fx_cmp 8
    fx_merge
    fx_and 9
    fx_bic 10
    fx_andi 11
    fx_bici 12
    fx_mult 13
    fx_umult 14
    fx_multi 15
    fx_umulti 0
    fx_sbk
    fx_link 3
    fx_sex
    fx_asr
    fx_div2
    fx_ror
    fx_jmp 8
    fx_ljmp 13
    fx_lob
    fx_fmult
    fx_lmult
    fx_ibt 7, -100
    fx_lms 6, $1FE
    fx_sms 5, $40
    fx_from 4
    fx_hib
    fx_or 3
    fx_xor 2
    fx_ori 1
    fx_xori 15
    fx_inc 14
    fx_getc
    fx_ramb
    fx_romb
    fx_dec 0
    fx_getb
    fx_getbh
    fx_getbl
    fx_getbs
    fx_iwt 12, m_fwd
    fx_lm 11, $BEEF
    fx_sm 10, $0101
mnemonics_end:

CART_HEADER "SUPERFX PLOT TEST", $20, $07, $06, $13
CART_VECTORS reset, nmi, irq
