// A small hand-written routine family that keeps the translated-routine
// contract the way a translator's output does. Tests of the contract, the
// bridge and the fibers compile it in and drive it against their own bus.
//
// Guest code (data bank DB, stack in bank 0; addresses are the variants'):
//   FN_C08007  M1X1  LDA #$12 / STA $0010 / RTS                    plain
//   FN_C08020  M1X1  JSR $8007 / INC $0011 / JSL $C18000 / RTS    caller
//   bank_C1_8000 M1X1 LDA #$34 / STA $0012 / RTL                  JSL callee
//   FN_C08040  M1X1  STZ $0013 / JMP $8007                        tail jump
//   bank_C0_8060 M1X1 JMP ($0020) (predicted $C0:8007, $C0:8080)  indirect
//   FN_C08080  M0X0  STA $0014 / WDM #$00 (not covered)           fallback
//   FN_C080A0  M1X1  PLA / PLA / RTS                              drops frame
//   FN_C080C0  M1X1  JSR $80A0 / INC $0015 / RTS
//   FN_C08100  M1X1  PLA x4 / RTS                                 drops two
//   FN_C08120  M1X1  JSR $8100 / INC $0016 / RTS
//   FN_C08140  M1X1  JSR $8120 / INC $0017 / RTS
//   FN_C08160  M1X1  JMP $80A0                                    tail, drops
//   FN_C08180  M1X1  JSR $8160 / INC $0018 / RTS
//   FN_C081A0  M1X1  PEA $81BF / RTS                              RTS to $81C0
//   FN_C081C0  M1X1  LDA #$77 / STA $0019 / RTS
//   FN_C081E0  M1X1  LDA #$40 / STA $01,S / RTS                   new target
//   FN_C08200  M1X1  PHA / RTS                                    one byte off
//   FN_C08220  M1X1  PEA $1234 / PHA / RTS                        three bytes
//   FN_C08240  M1X1  PEA $8245 / JMP ($0022) / INC $001D / RTS   computed
//                    call (predicted $C0:8007)
//   bank_C0_84C3 M0X0 loop: DEC $001A / BNE loop / RTS            deadlines
//   FN_C0A727  M1X1  LDA #$01 / STA $001B / RTS                   hooked PC
//   I_NMI      M1X1  INC $0030 / RTI                      ($00:9E08) vector
//   bank_C5_3791 M0X0 LDA #$0001 / STA $001C / RTS                poll point
#pragma once

#include <cstdint>

#include "cpu/routine.h"

uint32_t FN_C08007_M1X1(CpuRegs* r);
uint32_t FN_C08020_M1X1(CpuRegs* r);
uint32_t bank_C1_8000_M1X1(CpuRegs* r);
uint32_t FN_C08040_M1X1(CpuRegs* r);
uint32_t bank_C0_8060_M1X1(CpuRegs* r);
uint32_t FN_C08080_M0X0(CpuRegs* r);
uint32_t FN_C080A0_M1X1(CpuRegs* r);
uint32_t FN_C080C0_M1X1(CpuRegs* r);
uint32_t FN_C08100_M1X1(CpuRegs* r);
uint32_t FN_C08120_M1X1(CpuRegs* r);
uint32_t FN_C08140_M1X1(CpuRegs* r);
uint32_t FN_C08160_M1X1(CpuRegs* r);
uint32_t FN_C08180_M1X1(CpuRegs* r);
uint32_t FN_C081A0_M1X1(CpuRegs* r);
uint32_t FN_C081C0_M1X1(CpuRegs* r);
uint32_t FN_C081E0_M1X1(CpuRegs* r);
uint32_t FN_C08200_M1X1(CpuRegs* r);
uint32_t FN_C08220_M1X1(CpuRegs* r);
uint32_t FN_C08240_M1X1(CpuRegs* r);
uint32_t bank_C0_84C3_M0X0(CpuRegs* r);
uint32_t FN_C0A727_M1X1(CpuRegs* r);
uint32_t I_NMI_M1X1(CpuRegs* r);
uint32_t bank_C5_3791_M0X0(CpuRegs* r);

// Void aliases (one per routine in a real family; these are the ones the
// tests use).
uint32_t FN_C08007(CpuRegs* r);
uint32_t bank_C1_8000(CpuRegs* r);
uint32_t I_NMI(CpuRegs* r);

// The family's dispatch rows, ascending by address, and its guard row.
const DispatchRow* fixture_dispatch_rows(uint32_t* count);
const RamGuardRow* fixture_guard_rows(uint32_t* count);
