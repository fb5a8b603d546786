// The opcodes whose work depends on the accumulator or index width. Not a
// header of its own: cpu_core_ops.cpp includes it once per (M, X) pair,
// with `W` naming that pair's Widths. Each OP_W(opcode) { ... } is the body
// of that opcode at those widths, with `s` the Step and `c` the core, so
// every width test below is settled at compile time.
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
OP_W(0x81) { store_m<W>(s, am_indx(s), c->a); }
OP_W(0x83) { store_m<W>(s, am_sr(s), c->a); }
OP_W(0x85) { store_m<W>(s, am_dp(s), c->a); }
OP_W(0x87) { store_m<W>(s, am_indl(s), c->a); }
OP_W(0x8D) { store_m<W>(s, am_abs(s), c->a); }
OP_W(0x8F) { store_m<W>(s, am_long(s), c->a); }
OP_W(0x91) { store_m<W>(s, am_indy<W, false>(s), c->a); }
OP_W(0x92) { store_m<W>(s, am_ind(s), c->a); }
OP_W(0x93) { store_m<W>(s, am_sry(s), c->a); }
OP_W(0x95) { store_m<W>(s, am_dpx(s), c->a); }
OP_W(0x97) { store_m<W>(s, am_indly(s), c->a); }
OP_W(0x99) { store_m<W>(s, am_absy<W, false>(s), c->a); }
OP_W(0x9D) { store_m<W>(s, am_absx<W, false>(s), c->a); }
OP_W(0x9F) { store_m<W>(s, am_longx(s), c->a); }

// STZ, STX, STY.
OP_W(0x64) { store_m<W>(s, am_dp(s), 0); }
OP_W(0x74) { store_m<W>(s, am_dpx(s), 0); }
OP_W(0x9C) { store_m<W>(s, am_abs(s), 0); }
OP_W(0x9E) { store_m<W>(s, am_absx<W, false>(s), 0); }
OP_W(0x86) { store_x<W>(s, am_dp(s), c->x); }
OP_W(0x96) { store_x<W>(s, am_dpy(s), c->x); }
OP_W(0x8E) { store_x<W>(s, am_abs(s), c->x); }
OP_W(0x84) { store_x<W>(s, am_dp(s), c->y); }
OP_W(0x94) { store_x<W>(s, am_dpx(s), c->y); }
OP_W(0x8C) { store_x<W>(s, am_abs(s), c->y); }

// LDX, LDY.
OP_W(0xA2) { op_ldx<W>(c, &c->x, read_x<W>(s, am_imm<W::x8>(s))); }
OP_W(0xA6) { op_ldx<W>(c, &c->x, read_x<W>(s, am_dp(s))); }
OP_W(0xB6) { op_ldx<W>(c, &c->x, read_x<W>(s, am_dpy(s))); }
OP_W(0xAE) { op_ldx<W>(c, &c->x, read_x<W>(s, am_abs(s))); }
OP_W(0xBE) { op_ldx<W>(c, &c->x, read_x<W>(s, am_absy<W, true>(s))); }
OP_W(0xA0) { op_ldx<W>(c, &c->y, read_x<W>(s, am_imm<W::x8>(s))); }
OP_W(0xA4) { op_ldx<W>(c, &c->y, read_x<W>(s, am_dp(s))); }
OP_W(0xB4) { op_ldx<W>(c, &c->y, read_x<W>(s, am_dpx(s))); }
OP_W(0xAC) { op_ldx<W>(c, &c->y, read_x<W>(s, am_abs(s))); }
OP_W(0xBC) { op_ldx<W>(c, &c->y, read_x<W>(s, am_absx<W, true>(s))); }

// CPX, CPY.
OP_W(0xE0) {
    const u16 v = read_x<W>(s, am_imm<W::x8>(s));
    op_cmp<W::x8>(c, c->x, v);
}
OP_W(0xE4) {
    const u16 v = read_x<W>(s, am_dp(s));
    op_cmp<W::x8>(c, c->x, v);
}
OP_W(0xEC) {
    const u16 v = read_x<W>(s, am_abs(s));
    op_cmp<W::x8>(c, c->x, v);
}
OP_W(0xC0) {
    const u16 v = read_x<W>(s, am_imm<W::x8>(s));
    op_cmp<W::x8>(c, c->y, v);
}
OP_W(0xC4) {
    const u16 v = read_x<W>(s, am_dp(s));
    op_cmp<W::x8>(c, c->y, v);
}
OP_W(0xCC) {
    const u16 v = read_x<W>(s, am_abs(s));
    op_cmp<W::x8>(c, c->y, v);
}

// BIT.
OP_W(0x24) { op_bit<W>(s, read_m<W>(s, am_dp(s))); }
OP_W(0x2C) { op_bit<W>(s, read_m<W>(s, am_abs(s))); }
OP_W(0x34) { op_bit<W>(s, read_m<W>(s, am_dpx(s))); }
OP_W(0x3C) { op_bit<W>(s, read_m<W>(s, am_absx<W, true>(s))); }
OP_W(0x89) { op_bit_imm<W>(s); }

// INC, DEC, TSB, TRB.
OP_W(0x1A) { rmw_acc<W, f_inc>(s); }
OP_W(0x3A) { rmw_acc<W, f_dec>(s); }
OP_W(0xE6) { rmw_mem<W, f_inc>(s, am_dp(s)); }
OP_W(0xF6) { rmw_mem<W, f_inc>(s, am_dpx(s)); }
OP_W(0xEE) { rmw_mem<W, f_inc>(s, am_abs(s)); }
OP_W(0xFE) { rmw_mem<W, f_inc>(s, am_absx<W, false>(s)); }
OP_W(0xC6) { rmw_mem<W, f_dec>(s, am_dp(s)); }
OP_W(0xD6) { rmw_mem<W, f_dec>(s, am_dpx(s)); }
OP_W(0xCE) { rmw_mem<W, f_dec>(s, am_abs(s)); }
OP_W(0xDE) { rmw_mem<W, f_dec>(s, am_absx<W, false>(s)); }
OP_W(0x04) { rmw_mem<W, f_tsb>(s, am_dp(s)); }
OP_W(0x0C) { rmw_mem<W, f_tsb>(s, am_abs(s)); }
OP_W(0x14) { rmw_mem<W, f_trb>(s, am_dp(s)); }
OP_W(0x1C) { rmw_mem<W, f_trb>(s, am_abs(s)); }

// Index steps.
OP_W(0xE8) { step_index<W>(c, &c->x, 1); }
OP_W(0xCA) { step_index<W>(c, &c->x, -1); }
OP_W(0xC8) { step_index<W>(c, &c->y, 1); }
OP_W(0x88) { step_index<W>(c, &c->y, -1); }

// Transfers into a register of set width.
OP_W(0xAA) { to_index<W>(c, &c->x, c->a); }   // TAX
OP_W(0xA8) { to_index<W>(c, &c->y, c->a); }   // TAY
OP_W(0xBA) { to_index<W>(c, &c->x, c->sp); }  // TSX
OP_W(0x9B) { to_index<W>(c, &c->y, c->x); }   // TXY
OP_W(0xBB) { to_index<W>(c, &c->x, c->y); }   // TYX
OP_W(0x8A) { op_lda<W>(s, c->x); }            // TXA
OP_W(0x98) { op_lda<W>(s, c->y); }            // TYA

// Register pushes and pulls.
OP_W(0x48) { push_w<W::m8>(s, c->a); }                 // PHA
OP_W(0xDA) { push_w<W::x8>(s, c->x); }                 // PHX
OP_W(0x5A) { push_w<W::x8>(s, c->y); }                 // PHY
OP_W(0x68) { op_lda<W>(s, pull_w<W::m8>(s)); }         // PLA
OP_W(0xFA) { pull_x<W>(s, &c->x); }                    // PLX
OP_W(0x7A) { pull_x<W>(s, &c->y); }                    // PLY

// Block moves.
OP_W(0x54) { block_move<W>(s, 1); }   // MVN
OP_W(0x44) { block_move<W>(s, -1); }  // MVP
