; CX4 board check cartridge (LoROM, map $20, chipset $F3, extended header
; with sub-type $10). The S-CPU copies two 24-bit numbers from ROM into the
; CX4's data RAM with the chip's DMA, then starts the CX4 program below
; (program base $02:8000, page 0, PC 0). The program adds data ROM entry
; 704 (2^24 / 6 = 2796202) to the first number, multiplies the second by 3,
; stores both after the inputs, counts $FF00 down (about 16 ms) and halts,
; which raises the IRQ. The IRQ handler acknowledges it ($7F51 bit 0),
; copies the data RAM out and starts the program again, so the chip is
; nearly always mid-program.
;
; Work RAM results (bank $7E):
;   $7E:0000  u16  ready       $C0DE once the IRQ handler ran
;   $7E:0002  u8   irq_count   IRQ handler entries (one per run)
;   $7E:0004  u8   status      $7F5E in the handler: $02 (IRQ flag, halted)
;   $7E:0005  u8   status      $7F5E after the acknowledge: $00
;   $7E:0100  12 bytes         data RAM $000-$00B:
;                              $23 $01 $00  x = $000123 (the DMA)
;                              $10 $00 $00  y = $000010 (the DMA)
;                              $CD $AB $2A  x + 2796202 = $2AABCD
;                              $30 $00 $00  y * 3 = $000030
.p816
.include "header.inc"
.include "regs.inc"
.include "init.inc"

READY     = $0000
IRQ_COUNT = $0002
STATUS_IN = $0004
STATUS_AK = $0005
OUT       = $0100

.segment "CODE"
reset:
    CART_INIT                   ; 8-bit A, 16-bit X/Y, data bank $00: $6000-$7FFF reach the CX4
    .a8
    .i16
    ; DMA: 6 bytes from $01:8000 to $00:6000 (data RAM $000).
    stz $7F40
    lda #$80
    sta $7F41
    lda #$01
    sta $7F42
    lda #6
    sta $7F43
    stz $7F44
    stz $7F45
    lda #$60
    sta $7F46
    stz $7F47                   ; the last target byte starts the transfer
@dma:
    lda $7F5E
    bmi @dma                    ; busy
    ; Program base $02:8000, page 0; IRQs on.
    stz $7F49
    lda #$80
    sta $7F4A
    lda #$02
    sta $7F4B
    stz $7F4D
    stz $7F4E
    stz $7F51
    cli
    stz $7F4F                   ; start at PC 0
forever:
    bra forever

irq:
    sep #$20
    .a8
    pha
    phx
    lda $7F5E
    sta STATUS_IN
    lda #$01
    sta $7F51                   ; clears the IRQ flag and line
    lda $7F5E
    sta STATUS_AK
    ldx #$0000
@copy:
    lda $6000,x
    sta OUT,x
    inx
    cpx #12
    bne @copy
    inc IRQ_COUNT
    stz $7F51                   ; IRQs on again
    stz $7F4F                   ; and the next run
    lda #$DE
    sta READY
    lda #$C0
    sta READY + 1
    plx
    pla
    rti

nmi:
    rti

.segment "BANK01"
inputs:
    .faraddr $000123            ; x
    .faraddr $000010            ; y

.segment "BANK02"
; The CX4 program: HG51B169 words, low byte first.
program:
    .word $F800                 ; CLEAR: A, P, RAM data, DPR = 0
    .word $6C00                 ; RDRAM lane 0 <- [DPR + 0]
    .word $6D01                 ; RDRAM lane 1 <- [DPR + 1]
    .word $6E02                 ; RDRAM lane 2 <- [DPR + 2]
    .word $600C                 ; LD A, RAM data          A = x
    .word $76C0                 ; RDROM #704              ROM data = 2796202
    .word $8008                 ; ADD A, ROM data         A = x + 2796202
    .word $E00C                 ; ST RAM data, A
    .word $EC06                 ; WRRAM lane 0 -> [DPR + 6]
    .word $ED07                 ; WRRAM lane 1 -> [DPR + 7]
    .word $EE08                 ; WRRAM lane 2 -> [DPR + 8]
    .word $6C03                 ; RDRAM lane 0 <- [DPR + 3]
    .word $6D04                 ; RDRAM lane 1 <- [DPR + 4]
    .word $6E05                 ; RDRAM lane 2 <- [DPR + 5]
    .word $600C                 ; LD A, RAM data          A = y
    .word $9C03                 ; MUL A, #3               MUL = 3y
    .word $6002                 ; LD A, MUL bits 0-23
    .word $E00C                 ; ST RAM data, A
    .word $EC09                 ; WRRAM lane 0 -> [DPR + 9]
    .word $ED0A                 ; WRRAM lane 1 -> [DPR + 10]
    .word $EE0B                 ; WRRAM lane 2 -> [DPR + 11]
    .word $64FF                 ; LD A, #$FF
    .word $DC08                 ; SHL A, #8               A = $FF00
    .word $9401                 ; 23: SUB A, #1
    .word $0C1A                 ; JMP Z, 26
    .word $0817                 ; JMP 23
    .word $FC00                 ; 26: HALT: IRQ to the S-CPU

CART_HEADER "CX4 MATH TEST", $20, $07, $00, $F3, $10
CART_VECTORS reset, nmi, irq
