// The opcodes whose work depends on the accumulator or index width. Not a
// header of its own: cpu_core_ops.cpp includes it inside the opcode switch
// once per (M, X) pair, with `W` naming that pair's Widths, `s` the Step and
// `c` the core, so every width test below is settled at compile time.
// No include guard on purpose.

ALU_READ_MODES(0x00, op_ora)
ALU_READ_MODES(0x20, op_and)
ALU_READ_MODES(0x40, op_eor)
ALU_READ_MODES(0x60, op_adc)
ALU_READ_MODES(0xA0, op_lda)
ALU_READ_MODES(0xC0, op_cmp_a)
ALU_READ_MODES(0xE0, op_sbc)

RMW_MODES(0x00, f_asl)
RMW_MODES(0x20, f_rol)
RMW_MODES(0x40, f_lsr)
RMW_MODES(0x60, f_ror)

// STA: the ALU layout without an immediate form.
case W::key | 0x81: store_m<W>(s, am_indx(s), c->a); break;
case W::key | 0x83: store_m<W>(s, am_sr(s), c->a); break;
case W::key | 0x85: store_m<W>(s, am_dp(s), c->a); break;
case W::key | 0x87: store_m<W>(s, am_indl(s), c->a); break;
case W::key | 0x8D: store_m<W>(s, am_abs(s), c->a); break;
case W::key | 0x8F: store_m<W>(s, am_long(s), c->a); break;
case W::key | 0x91: store_m<W>(s, am_indy<W, false>(s), c->a); break;
case W::key | 0x92: store_m<W>(s, am_ind(s), c->a); break;
case W::key | 0x93: store_m<W>(s, am_sry(s), c->a); break;
case W::key | 0x95: store_m<W>(s, am_dpx(s), c->a); break;
case W::key | 0x97: store_m<W>(s, am_indly(s), c->a); break;
case W::key | 0x99: store_m<W>(s, am_absy<W, false>(s), c->a); break;
case W::key | 0x9D: store_m<W>(s, am_absx<W, false>(s), c->a); break;
case W::key | 0x9F: store_m<W>(s, am_longx(s), c->a); break;

// STZ, STX, STY.
case W::key | 0x64: store_m<W>(s, am_dp(s), 0); break;
case W::key | 0x74: store_m<W>(s, am_dpx(s), 0); break;
case W::key | 0x9C: store_m<W>(s, am_abs(s), 0); break;
case W::key | 0x9E: store_m<W>(s, am_absx<W, false>(s), 0); break;
case W::key | 0x86: store_x<W>(s, am_dp(s), c->x); break;
case W::key | 0x96: store_x<W>(s, am_dpy(s), c->x); break;
case W::key | 0x8E: store_x<W>(s, am_abs(s), c->x); break;
case W::key | 0x84: store_x<W>(s, am_dp(s), c->y); break;
case W::key | 0x94: store_x<W>(s, am_dpx(s), c->y); break;
case W::key | 0x8C: store_x<W>(s, am_abs(s), c->y); break;

// LDX, LDY.
case W::key | 0xA2: op_ldx<W>(c, &c->x, read_x<W>(s, am_imm<W::x8>(s))); break;
case W::key | 0xA6: op_ldx<W>(c, &c->x, read_x<W>(s, am_dp(s))); break;
case W::key | 0xB6: op_ldx<W>(c, &c->x, read_x<W>(s, am_dpy(s))); break;
case W::key | 0xAE: op_ldx<W>(c, &c->x, read_x<W>(s, am_abs(s))); break;
case W::key | 0xBE: op_ldx<W>(c, &c->x, read_x<W>(s, am_absy<W, true>(s))); break;
case W::key | 0xA0: op_ldx<W>(c, &c->y, read_x<W>(s, am_imm<W::x8>(s))); break;
case W::key | 0xA4: op_ldx<W>(c, &c->y, read_x<W>(s, am_dp(s))); break;
case W::key | 0xB4: op_ldx<W>(c, &c->y, read_x<W>(s, am_dpx(s))); break;
case W::key | 0xAC: op_ldx<W>(c, &c->y, read_x<W>(s, am_abs(s))); break;
case W::key | 0xBC: op_ldx<W>(c, &c->y, read_x<W>(s, am_absx<W, true>(s))); break;

// CPX, CPY.
case W::key | 0xE0: {
    const u16 v = read_x<W>(s, am_imm<W::x8>(s));
    op_cmp<W::x8>(c, c->x, v);
    break;
}
case W::key | 0xE4: {
    const u16 v = read_x<W>(s, am_dp(s));
    op_cmp<W::x8>(c, c->x, v);
    break;
}
case W::key | 0xEC: {
    const u16 v = read_x<W>(s, am_abs(s));
    op_cmp<W::x8>(c, c->x, v);
    break;
}
case W::key | 0xC0: {
    const u16 v = read_x<W>(s, am_imm<W::x8>(s));
    op_cmp<W::x8>(c, c->y, v);
    break;
}
case W::key | 0xC4: {
    const u16 v = read_x<W>(s, am_dp(s));
    op_cmp<W::x8>(c, c->y, v);
    break;
}
case W::key | 0xCC: {
    const u16 v = read_x<W>(s, am_abs(s));
    op_cmp<W::x8>(c, c->y, v);
    break;
}

// BIT.
case W::key | 0x24: op_bit<W>(s, read_m<W>(s, am_dp(s))); break;
case W::key | 0x2C: op_bit<W>(s, read_m<W>(s, am_abs(s))); break;
case W::key | 0x34: op_bit<W>(s, read_m<W>(s, am_dpx(s))); break;
case W::key | 0x3C: op_bit<W>(s, read_m<W>(s, am_absx<W, true>(s))); break;
case W::key | 0x89: op_bit_imm<W>(s); break;

// INC, DEC, TSB, TRB.
case W::key | 0x1A: rmw_acc<W, f_inc>(s); break;
case W::key | 0x3A: rmw_acc<W, f_dec>(s); break;
case W::key | 0xE6: rmw_mem<W, f_inc>(s, am_dp(s)); break;
case W::key | 0xF6: rmw_mem<W, f_inc>(s, am_dpx(s)); break;
case W::key | 0xEE: rmw_mem<W, f_inc>(s, am_abs(s)); break;
case W::key | 0xFE: rmw_mem<W, f_inc>(s, am_absx<W, false>(s)); break;
case W::key | 0xC6: rmw_mem<W, f_dec>(s, am_dp(s)); break;
case W::key | 0xD6: rmw_mem<W, f_dec>(s, am_dpx(s)); break;
case W::key | 0xCE: rmw_mem<W, f_dec>(s, am_abs(s)); break;
case W::key | 0xDE: rmw_mem<W, f_dec>(s, am_absx<W, false>(s)); break;
case W::key | 0x04: rmw_mem<W, f_tsb>(s, am_dp(s)); break;
case W::key | 0x0C: rmw_mem<W, f_tsb>(s, am_abs(s)); break;
case W::key | 0x14: rmw_mem<W, f_trb>(s, am_dp(s)); break;
case W::key | 0x1C: rmw_mem<W, f_trb>(s, am_abs(s)); break;

// Index steps.
case W::key | 0xE8: step_index<W>(c, &c->x, 1); break;
case W::key | 0xCA: step_index<W>(c, &c->x, -1); break;
case W::key | 0xC8: step_index<W>(c, &c->y, 1); break;
case W::key | 0x88: step_index<W>(c, &c->y, -1); break;

// Transfers into a register of set width.
case W::key | 0xAA: to_index<W>(c, &c->x, c->a); break;   // TAX
case W::key | 0xA8: to_index<W>(c, &c->y, c->a); break;   // TAY
case W::key | 0xBA: to_index<W>(c, &c->x, c->sp); break;  // TSX
case W::key | 0x9B: to_index<W>(c, &c->y, c->x); break;   // TXY
case W::key | 0xBB: to_index<W>(c, &c->x, c->y); break;   // TYX
case W::key | 0x8A: op_lda<W>(s, c->x); break;            // TXA
case W::key | 0x98: op_lda<W>(s, c->y); break;            // TYA

// Register pushes and pulls.
case W::key | 0x48: push_w<W::m8>(s, c->a); break;                 // PHA
case W::key | 0xDA: push_w<W::x8>(s, c->x); break;                 // PHX
case W::key | 0x5A: push_w<W::x8>(s, c->y); break;                 // PHY
case W::key | 0x68: op_lda<W>(s, pull_w<W::m8>(s)); break;         // PLA
case W::key | 0xFA: pull_x<W>(s, &c->x); break;                    // PLX
case W::key | 0x7A: pull_x<W>(s, &c->y); break;                    // PLY

// Block moves.
case W::key | 0x54: block_move<W>(s, 1); break;   // MVN
case W::key | 0x44: block_move<W>(s, -1); break;  // MVP
