; DSP-1 board check cartridge on a 2 MiB LoROM board (map $20, chipset $03,
; ROM size $0B): dsp1_math's program, with the ports where a board of more
; than 1 MiB decodes them. Work RAM results as in dsp1_math.s.
DSP1_LARGE_BOARD = 1
.include "dsp1_math.s"
