// The SH-4 instruction forms (exactly the SH-4 set, 209 forms) and the
// per-opcode index built from them.
#include "sh4/opcodes.h"

#include "sh4/fpu.h"
#include "sh4/interp.h"
#include "sh4rec/translators.h"

namespace SH4 {

// clang-format off
constexpr OpcodeForm g_OpcodeForms[] = {
    {"0110nnnnmmmm0011", OpMov, 0, OpClass::Integer, "Mov", "MOV Rm,Rn", r::TranslateMov, r::TranslateMmuMov},
    {"1110nnnniiiiiiii", OpMovImm, 0, OpClass::Integer, "MovImm", "MOV #simm,Rn", r::TranslateMovImm, r::TranslateMmuMovImm},
    {"0000nnnn00101001", OpMovt, 0, OpClass::Integer, "Movt", "MOVT Rn", r::TranslateMovt, r::TranslateMmuMovt},
    {"11000111dddddddd", OpMova, OP_PC_RELATIVE, OpClass::Integer, "Mova", "MOVA @(disp,PC),R0", r::TranslateMova, r::TranslateMmuMova},
    {"0010nnnnmmmm0000", OpMovBStore, 0, OpClass::Integer, "MovBStore", "MOV.B Rm,@Rn", r::TranslateMovBStore, r::TranslateMmuMovBStore},
    {"0010nnnnmmmm0001", OpMovWStore, 0, OpClass::Integer, "MovWStore", "MOV.W Rm,@Rn", r::TranslateMovWStore, r::TranslateMmuMovWStore},
    {"0010nnnnmmmm0010", OpMovLStore, 0, OpClass::Integer, "MovLStore", "MOV.L Rm,@Rn", r::TranslateMovLStore, r::TranslateMmuMovLStore},
    {"0110nnnnmmmm0000", OpMovBLoad, 0, OpClass::Integer, "MovBLoad", "MOV.B @Rm,Rn", r::TranslateMovBLoad, r::TranslateMmuMovBLoad},
    {"0110nnnnmmmm0001", OpMovWLoad, 0, OpClass::Integer, "MovWLoad", "MOV.W @Rm,Rn", r::TranslateMovWLoad, r::TranslateMmuMovWLoad},
    {"0110nnnnmmmm0010", OpMovLLoad, 0, OpClass::Integer, "MovLLoad", "MOV.L @Rm,Rn", r::TranslateMovLLoad, r::TranslateMmuMovLLoad},
    {"0010nnnnmmmm0100", OpMovBStorePreDec, 0, OpClass::Integer, "MovBStorePreDec", "MOV.B Rm,@-Rn", r::TranslateMovBStorePreDec, r::TranslateMmuMovBStorePreDec},
    {"0010nnnnmmmm0101", OpMovWStorePreDec, 0, OpClass::Integer, "MovWStorePreDec", "MOV.W Rm,@-Rn", r::TranslateMovWStorePreDec, r::TranslateMmuMovWStorePreDec},
    {"0010nnnnmmmm0110", OpMovLStorePreDec, 0, OpClass::Integer, "MovLStorePreDec", "MOV.L Rm,@-Rn", r::TranslateMovLStorePreDec, r::TranslateMmuMovLStorePreDec},
    {"0110nnnnmmmm0100", OpMovBLoadPostInc, 0, OpClass::Integer, "MovBLoadPostInc", "MOV.B @Rm+,Rn", r::TranslateMovBLoadPostInc, r::TranslateMmuMovBLoadPostInc},
    {"0110nnnnmmmm0101", OpMovWLoadPostInc, 0, OpClass::Integer, "MovWLoadPostInc", "MOV.W @Rm+,Rn", r::TranslateMovWLoadPostInc, r::TranslateMmuMovWLoadPostInc},
    {"0110nnnnmmmm0110", OpMovLLoadPostInc, 0, OpClass::Integer, "MovLLoadPostInc", "MOV.L @Rm+,Rn", r::TranslateMovLLoadPostInc, r::TranslateMmuMovLLoadPostInc},
    {"0000nnnnmmmm0100", OpMovBStoreIndexed, 0, OpClass::Integer, "MovBStoreIndexed", "MOV.B Rm,@(R0,Rn)", r::TranslateMovBStoreIndexed, r::TranslateMmuMovBStoreIndexed},
    {"0000nnnnmmmm0101", OpMovWStoreIndexed, 0, OpClass::Integer, "MovWStoreIndexed", "MOV.W Rm,@(R0,Rn)", r::TranslateMovWStoreIndexed, r::TranslateMmuMovWStoreIndexed},
    {"0000nnnnmmmm0110", OpMovLStoreIndexed, 0, OpClass::Integer, "MovLStoreIndexed", "MOV.L Rm,@(R0,Rn)", r::TranslateMovLStoreIndexed, r::TranslateMmuMovLStoreIndexed},
    {"0000nnnnmmmm1100", OpMovBLoadIndexed, 0, OpClass::Integer, "MovBLoadIndexed", "MOV.B @(R0,Rm),Rn", r::TranslateMovBLoadIndexed, r::TranslateMmuMovBLoadIndexed},
    {"0000nnnnmmmm1101", OpMovWLoadIndexed, 0, OpClass::Integer, "MovWLoadIndexed", "MOV.W @(R0,Rm),Rn", r::TranslateMovWLoadIndexed, r::TranslateMmuMovWLoadIndexed},
    {"0000nnnnmmmm1110", OpMovLLoadIndexed, 0, OpClass::Integer, "MovLLoadIndexed", "MOV.L @(R0,Rm),Rn", r::TranslateMovLLoadIndexed, r::TranslateMmuMovLLoadIndexed},
    {"0001nnnnmmmmdddd", OpMovLStoreDisp, 0, OpClass::Integer, "MovLStoreDisp", "MOV.L Rm,@(disp,Rn)", r::TranslateMovLStoreDisp, r::TranslateMmuMovLStoreDisp},
    {"0101nnnnmmmmdddd", OpMovLLoadDisp, 0, OpClass::Integer, "MovLLoadDisp", "MOV.L @(disp,Rm),Rn", r::TranslateMovLLoadDisp, r::TranslateMmuMovLLoadDisp},
    {"10000000nnnndddd", OpMovBStoreDisp, 0, OpClass::Integer, "MovBStoreDisp", "MOV.B R0,@(disp,Rn)", r::TranslateMovBStoreDisp, r::TranslateMmuMovBStoreDisp},
    {"10000001nnnndddd", OpMovWStoreDisp, 0, OpClass::Integer, "MovWStoreDisp", "MOV.W R0,@(disp,Rn)", r::TranslateMovWStoreDisp, r::TranslateMmuMovWStoreDisp},
    {"10000100mmmmdddd", OpMovBLoadDisp, 0, OpClass::Integer, "MovBLoadDisp", "MOV.B @(disp,Rm),R0", r::TranslateMovBLoadDisp, r::TranslateMmuMovBLoadDisp},
    {"10000101mmmmdddd", OpMovWLoadDisp, 0, OpClass::Integer, "MovWLoadDisp", "MOV.W @(disp,Rm),R0", r::TranslateMovWLoadDisp, r::TranslateMmuMovWLoadDisp},
    {"11000000dddddddd", OpMovBStoreGbr, 0, OpClass::Integer, "MovBStoreGbr", "MOV.B R0,@(disp,GBR)", r::TranslateMovBStoreGbr, r::TranslateMmuMovBStoreGbr},
    {"11000001dddddddd", OpMovWStoreGbr, 0, OpClass::Integer, "MovWStoreGbr", "MOV.W R0,@(disp,GBR)", r::TranslateMovWStoreGbr, r::TranslateMmuMovWStoreGbr},
    {"11000010dddddddd", OpMovLStoreGbr, 0, OpClass::Integer, "MovLStoreGbr", "MOV.L R0,@(disp,GBR)", r::TranslateMovLStoreGbr, r::TranslateMmuMovLStoreGbr},
    {"11000100dddddddd", OpMovBLoadGbr, 0, OpClass::Integer, "MovBLoadGbr", "MOV.B @(disp,GBR),R0", r::TranslateMovBLoadGbr, r::TranslateMmuMovBLoadGbr},
    {"11000101dddddddd", OpMovWLoadGbr, 0, OpClass::Integer, "MovWLoadGbr", "MOV.W @(disp,GBR),R0", r::TranslateMovWLoadGbr, r::TranslateMmuMovWLoadGbr},
    {"11000110dddddddd", OpMovLLoadGbr, 0, OpClass::Integer, "MovLLoadGbr", "MOV.L @(disp,GBR),R0", r::TranslateMovLLoadGbr, r::TranslateMmuMovLLoadGbr},
    {"1001nnnndddddddd", OpMovWLoadPcRel, OP_PC_RELATIVE, OpClass::Integer, "MovWLoadPcRel", "MOV.W @(disp,PC),Rn", r::TranslateMovWLoadPcRel, r::TranslateMmuMovWLoadPcRel},
    {"1101nnnndddddddd", OpMovLLoadPcRel, OP_PC_RELATIVE, OpClass::Integer, "MovLLoadPcRel", "MOV.L @(disp,PC),Rn", r::TranslateMovLLoadPcRel, r::TranslateMmuMovLLoadPcRel},
    {"0011nnnnmmmm1100", OpAdd, 0, OpClass::Integer, "Add", "ADD Rm,Rn", r::TranslateAdd, r::TranslateMmuAdd},
    {"0111nnnniiiiiiii", OpAddImm, 0, OpClass::Integer, "AddImm", "ADD #simm,Rn", r::TranslateAddImm, r::TranslateMmuAddImm},
    {"0011nnnnmmmm1000", OpSub, 0, OpClass::Integer, "Sub", "SUB Rm,Rn", r::TranslateSub, r::TranslateMmuSub},
    {"0110nnnnmmmm1011", OpNeg, 0, OpClass::Integer, "Neg", "NEG Rm,Rn", r::TranslateNeg, r::TranslateMmuNeg},
    {"0110nnnnmmmm1110", OpExtsB, 0, OpClass::Integer, "ExtsB", "EXTS.B Rm,Rn", r::TranslateExtsB, r::TranslateMmuExtsB},
    {"0110nnnnmmmm1111", OpExtsW, 0, OpClass::Integer, "ExtsW", "EXTS.W Rm,Rn", r::TranslateExtsW, r::TranslateMmuExtsW},
    {"0110nnnnmmmm1100", OpExtuB, 0, OpClass::Integer, "ExtuB", "EXTU.B Rm,Rn", r::TranslateExtuB, r::TranslateMmuExtuB},
    {"0110nnnnmmmm1101", OpExtuW, 0, OpClass::Integer, "ExtuW", "EXTU.W Rm,Rn", r::TranslateExtuW, r::TranslateMmuExtuW},
    {"0011nnnnmmmm1110", OpAddc, 0, OpClass::Integer, "Addc", "ADDC Rm,Rn", r::TranslateAddc, r::TranslateMmuAddc},
    {"0011nnnnmmmm1010", OpSubc, 0, OpClass::Integer, "Subc", "SUBC Rm,Rn", r::TranslateSubc, r::TranslateMmuSubc},
    {"0110nnnnmmmm1010", OpNegc, 0, OpClass::Integer, "Negc", "NEGC Rm,Rn", r::TranslateNegc, r::TranslateMmuNegc},
    {"0011nnnnmmmm1111", OpAddv, 0, OpClass::Integer, "Addv", "ADDV Rm,Rn", r::TranslateAddv, r::TranslateMmuAddv},
    {"0011nnnnmmmm1011", OpSubv, 0, OpClass::Integer, "Subv", "SUBV Rm,Rn", r::TranslateSubv, r::TranslateMmuSubv},
    {"0100nnnn00010000", OpDt, 0, OpClass::Integer, "Dt", "DT Rn", r::TranslateDt, r::TranslateMmuDt},
    {"0000nnnnmmmm0111", OpMulL, 0, OpClass::Integer, "MulL", "MUL.L Rm,Rn", r::TranslateMulL, r::TranslateMmuMulL},
    {"0010nnnnmmmm1111", OpMulsW, 0, OpClass::Integer, "MulsW", "MULS.W Rm,Rn", r::TranslateMulsW, r::TranslateMmuMulsW},
    {"0010nnnnmmmm1110", OpMuluW, 0, OpClass::Integer, "MuluW", "MULU.W Rm,Rn", r::TranslateMuluW, r::TranslateMmuMuluW},
    {"0011nnnnmmmm1101", OpDmulsL, 0, OpClass::Integer, "DmulsL", "DMULS.L Rm,Rn", r::TranslateDmulsL, r::TranslateMmuDmulsL},
    {"0011nnnnmmmm0101", OpDmuluL, 0, OpClass::Integer, "DmuluL", "DMULU.L Rm,Rn", r::TranslateDmuluL, r::TranslateMmuDmuluL},
    {"0000nnnnmmmm1111", OpMacL, 0, OpClass::Integer, "MacL", "MAC.L @Rm+,@Rn+", r::TranslateMacL, r::TranslateMmuMacL},
    {"0100nnnnmmmm1111", OpMacW, 0, OpClass::Integer, "MacW", "MAC.W @Rm+,@Rn+ ; @Rm+->@Rn+", r::TranslateMacW, r::TranslateMmuMacW},
    {"0000000000011001", OpDiv0u, 0, OpClass::Integer, "Div0u", "DIV0U", r::TranslateDiv0u, r::TranslateMmuDiv0u},
    {"0010nnnnmmmm0111", OpDiv0s, 0, OpClass::Integer, "Div0s", "DIV0S Rm,Rn", r::TranslateDiv0s, r::TranslateMmuDiv0s},
    {"0011nnnnmmmm0100", OpDiv1, 0, OpClass::Integer, "Div1", "DIV1 Rm,Rn", r::TranslateDiv1, r::TranslateMmuDiv1},
    {"0010nnnnmmmm1001", OpAnd, 0, OpClass::Integer, "And", "AND Rm,Rn", r::TranslateAnd, r::TranslateMmuAnd},
    {"0010nnnnmmmm1011", OpOr, 0, OpClass::Integer, "Or", "OR Rm,Rn", r::TranslateOr, r::TranslateMmuOr},
    {"0010nnnnmmmm1010", OpXor, 0, OpClass::Integer, "Xor", "XOR Rm,Rn", r::TranslateXor, r::TranslateMmuXor},
    {"0110nnnnmmmm0111", OpNot, 0, OpClass::Integer, "Not", "NOT Rm,Rn", r::TranslateNot, r::TranslateMmuNot},
    {"0010nnnnmmmm1000", OpTst, 0, OpClass::Integer, "Tst", "TST Rm,Rn", r::TranslateTst, r::TranslateMmuTst},
    {"11001001iiiiiiii", OpAndImm, 0, OpClass::Integer, "AndImm", "AND #imm,R0", r::TranslateAndImm, r::TranslateMmuAndImm},
    {"11001011iiiiiiii", OpOrImm, 0, OpClass::Integer, "OrImm", "OR #imm,R0", r::TranslateOrImm, r::TranslateMmuOrImm},
    {"11001010iiiiiiii", OpXorImm, 0, OpClass::Integer, "XorImm", "XOR #imm,R0", r::TranslateXorImm, r::TranslateMmuXorImm},
    {"11001000iiiiiiii", OpTstImm, 0, OpClass::Integer, "TstImm", "TST #imm,R0", r::TranslateTstImm, r::TranslateMmuTstImm},
    {"11001100iiiiiiii", OpTstB, 0, OpClass::Integer, "TstB", "TST.B #imm,@(R0,GBR)", r::TranslateTstB, r::TranslateMmuTstB},
    {"11001101iiiiiiii", OpAndB, 0, OpClass::Integer, "AndB", "AND.B #imm,@(R0,GBR)", r::TranslateAndB, r::TranslateMmuAndB},
    {"11001110iiiiiiii", OpXorB, 0, OpClass::Integer, "XorB", "XOR.B #imm,@(R0,GBR)", r::TranslateXorB, r::TranslateMmuXorB},
    {"11001111iiiiiiii", OpOrB, 0, OpClass::Integer, "OrB", "OR.B #imm,@(R0,GBR)", r::TranslateOrB, r::TranslateMmuOrB},
    {"0100nnnn00011011", OpTasB, 0, OpClass::Integer, "TasB", "TAS.B @Rn", r::TranslateTasB, r::TranslateMmuTasB},
    {"0011nnnnmmmm0000", OpCmpEq, 0, OpClass::Integer, "CmpEq", "CMP/EQ Rm,Rn", r::TranslateCmpEq, r::TranslateMmuCmpEq},
    {"0011nnnnmmmm0010", OpCmpHs, 0, OpClass::Integer, "CmpHs", "CMP/HS Rm,Rn", r::TranslateCmpHs, r::TranslateMmuCmpHs},
    {"0011nnnnmmmm0011", OpCmpGe, 0, OpClass::Integer, "CmpGe", "CMP/GE Rm,Rn", r::TranslateCmpGe, r::TranslateMmuCmpGe},
    {"0011nnnnmmmm0110", OpCmpHi, 0, OpClass::Integer, "CmpHi", "CMP/HI Rm,Rn", r::TranslateCmpHi, r::TranslateMmuCmpHi},
    {"0011nnnnmmmm0111", OpCmpGt, 0, OpClass::Integer, "CmpGt", "CMP/GT Rm,Rn", r::TranslateCmpGt, r::TranslateMmuCmpGt},
    {"0100nnnn00010001", OpCmpPz, 0, OpClass::Integer, "CmpPz", "CMP/PZ Rn", r::TranslateCmpPz, r::TranslateMmuCmpPz},
    {"0100nnnn00010101", OpCmpPl, 0, OpClass::Integer, "CmpPl", "CMP/PL Rn", r::TranslateCmpPl, r::TranslateMmuCmpPl},
    {"10001000iiiiiiii", OpCmpEqImm, 0, OpClass::Integer, "CmpEqImm", "CMP/EQ #simm,R0", r::TranslateCmpEqImm, r::TranslateMmuCmpEqImm},
    {"0010nnnnmmmm1100", OpCmpStr, 0, OpClass::Integer, "CmpStr", "CMP/STR Rm,Rn", r::TranslateCmpStr, r::TranslateMmuCmpStr},
    {"0100nnnn00000000", OpShll, 0, OpClass::Integer, "Shll", "SHLL Rn", r::TranslateShll, r::TranslateMmuShll},
    {"0100nnnn00100000", OpShal, 0, OpClass::Integer, "Shal", "SHAL Rn", r::TranslateShal, r::TranslateMmuShal},
    {"0100nnnn00000001", OpShlr, 0, OpClass::Integer, "Shlr", "SHLR Rn", r::TranslateShlr, r::TranslateMmuShlr},
    {"0100nnnn00100001", OpShar, 0, OpClass::Integer, "Shar", "SHAR Rn", r::TranslateShar, r::TranslateMmuShar},
    {"0100nnnn00000100", OpRotl, 0, OpClass::Integer, "Rotl", "ROTL Rn", r::TranslateRotl, r::TranslateMmuRotl},
    {"0100nnnn00000101", OpRotr, 0, OpClass::Integer, "Rotr", "ROTR Rn", r::TranslateRotr, r::TranslateMmuRotr},
    {"0100nnnn00100100", OpRotcl, 0, OpClass::Integer, "Rotcl", "ROTCL Rn", r::TranslateRotcl, r::TranslateMmuRotcl},
    {"0100nnnn00100101", OpRotcr, 0, OpClass::Integer, "Rotcr", "ROTCR Rn", r::TranslateRotcr, r::TranslateMmuRotcr},
    {"0100nnnn00001000", OpShll2, 0, OpClass::Integer, "Shll2", "SHLL2 Rn", r::TranslateShll2, r::TranslateMmuShll2},
    {"0100nnnn00011000", OpShll8, 0, OpClass::Integer, "Shll8", "SHLL8 Rn", r::TranslateShll8, r::TranslateMmuShll8},
    {"0100nnnn00101000", OpShll16, 0, OpClass::Integer, "Shll16", "SHLL16 Rn", r::TranslateShll16, r::TranslateMmuShll16},
    {"0100nnnn00001001", OpShlr2, 0, OpClass::Integer, "Shlr2", "SHLR2 Rn", r::TranslateShlr2, r::TranslateMmuShlr2},
    {"0100nnnn00011001", OpShlr8, 0, OpClass::Integer, "Shlr8", "SHLR8 Rn", r::TranslateShlr8, r::TranslateMmuShlr8},
    {"0100nnnn00101001", OpShlr16, 0, OpClass::Integer, "Shlr16", "SHLR16 Rn", r::TranslateShlr16, r::TranslateMmuShlr16},
    {"0100nnnnmmmm1100", OpShad, 0, OpClass::Integer, "Shad", "SHAD Rm,Rn", r::TranslateShad, r::TranslateMmuShad},
    {"0100nnnnmmmm1101", OpShld, 0, OpClass::Integer, "Shld", "SHLD Rm,Rn", r::TranslateShld, r::TranslateMmuShld},
    {"0110nnnnmmmm1000", OpSwapB, 0, OpClass::Integer, "SwapB", "SWAP.B Rm,Rn", r::TranslateSwapB, r::TranslateMmuSwapB},
    {"0110nnnnmmmm1001", OpSwapW, 0, OpClass::Integer, "SwapW", "SWAP.W Rm,Rn", r::TranslateSwapW, r::TranslateMmuSwapW},
    {"0010nnnnmmmm1101", OpXtrct, 0, OpClass::Integer, "Xtrct", "XTRCT Rm,Rn", r::TranslateXtrct, r::TranslateMmuXtrct},
    {"10001001dddddddd", OpBt, OP_BRANCH | OP_TAKEN_IF_T, OpClass::Branch, "Bt", "BT label", r::TranslateBt, r::TranslateMmuBt},
    {"10001011dddddddd", OpBf, OP_BRANCH | OP_TAKEN_IF_F, OpClass::Branch, "Bf", "BF label", r::TranslateBf, r::TranslateMmuBf},
    {"10001101dddddddd", OpBtS, OP_DELAYED | OP_TAKEN_IF_T, OpClass::Branch, "BtS", "BT/S label", r::TranslateBtS, r::TranslateMmuBtS},
    {"10001111dddddddd", OpBfS, OP_DELAYED | OP_TAKEN_IF_F, OpClass::Branch, "BfS", "BF/S label", r::TranslateBfS, r::TranslateMmuBfS},
    {"1010dddddddddddd", OpBra, OP_DELAYED, OpClass::Branch, "Bra", "BRA label", r::TranslateBra, r::TranslateMmuBra},
    {"1011dddddddddddd", OpBsr, OP_DELAYED, OpClass::Branch, "Bsr", "BSR label", r::TranslateBsr, r::TranslateMmuBsr},
    {"0000mmmm00100011", OpBraf, OP_DELAYED | OP_DYNAMIC_TARGET, OpClass::Branch, "Braf", "BRAF Rm ; PC+Rm", r::TranslateBraf, r::TranslateMmuBraf},
    {"0000mmmm00000011", OpBsrf, OP_DELAYED | OP_DYNAMIC_TARGET, OpClass::Branch, "Bsrf", "BSRF Rm ; PC+Rm", r::TranslateBsrf, r::TranslateMmuBsrf},
    {"0100mmmm00101011", OpJmp, OP_DELAYED | OP_DYNAMIC_TARGET, OpClass::Branch, "Jmp", "JMP @Rm", r::TranslateJmp, r::TranslateMmuJmp},
    {"0100mmmm00001011", OpJsr, OP_DELAYED | OP_DYNAMIC_TARGET, OpClass::Branch, "Jsr", "JSR @Rm", r::TranslateJsr, r::TranslateMmuJsr},
    {"0000000000001011", OpRts, OP_DELAYED | OP_DYNAMIC_TARGET, OpClass::Branch, "Rts", "RTS ; PR", r::TranslateRts, r::TranslateMmuRts},
    {"0000000000101011", OpRte, OP_DELAYED | OP_RTE | OP_DYNAMIC_TARGET, OpClass::Branch, "Rte", "RTE ; SPC", r::TranslateRte, r::TranslateMmuRte},
    {"0000nnnn00000010", OpStcSr, 0, OpClass::System, "StcSr", "STC SR,Rn", r::TranslateStcSr, r::TranslateMmuStcSr},
    {"0000nnnn00010010", OpStcGbr, 0, OpClass::System, "StcGbr", "STC GBR,Rn", r::TranslateStcGbr, r::TranslateMmuStcGbr},
    {"0000nnnn00100010", OpStcVbr, 0, OpClass::System, "StcVbr", "STC VBR,Rn", r::TranslateStcVbr, r::TranslateMmuStcVbr},
    {"0000nnnn00110010", OpStcSsr, 0, OpClass::System, "StcSsr", "STC SSR,Rn", r::TranslateStcSsr, r::TranslateMmuStcSsr},
    {"0000nnnn01000010", OpStcSpc, 0, OpClass::System, "StcSpc", "STC SPC,Rn", r::TranslateStcSpc, r::TranslateMmuStcSpc},
    {"0000nnnn00111010", OpStcSgr, 0, OpClass::System, "StcSgr", "STC SGR,Rn", r::TranslateStcSgr, r::TranslateMmuStcSgr},
    {"0000nnnn11111010", OpStcDbr, 0, OpClass::System, "StcDbr", "STC DBR,Rn", r::TranslateStcDbr, r::TranslateMmuStcDbr},
    {"0000nnnn1mmm0010", OpStcBank, 0, OpClass::System, "StcBank", "STC Rm_BANK,Rn", r::TranslateStcBank, r::TranslateMmuStcBank},
    {"0100nnnn00000011", OpStcLSr, 0, OpClass::System, "StcLSr", "STC.L SR,@-Rn", r::TranslateStcLSr, r::TranslateMmuStcLSr},
    {"0100nnnn00010011", OpStcLGbr, 0, OpClass::System, "StcLGbr", "STC.L GBR,@-Rn", r::TranslateStcLGbr, r::TranslateMmuStcLGbr},
    {"0100nnnn00100011", OpStcLVbr, 0, OpClass::System, "StcLVbr", "STC.L VBR,@-Rn", r::TranslateStcLVbr, r::TranslateMmuStcLVbr},
    {"0100nnnn00110011", OpStcLSsr, 0, OpClass::System, "StcLSsr", "STC.L SSR,@-Rn", r::TranslateStcLSsr, r::TranslateMmuStcLSsr},
    {"0100nnnn01000011", OpStcLSpc, 0, OpClass::System, "StcLSpc", "STC.L SPC,@-Rn", r::TranslateStcLSpc, r::TranslateMmuStcLSpc},
    {"0100nnnn00110010", OpStcLSgr, 0, OpClass::System, "StcLSgr", "STC.L SGR,@-Rn", r::TranslateStcLSgr, r::TranslateMmuStcLSgr},
    {"0100nnnn11110010", OpStcLDbr, 0, OpClass::System, "StcLDbr", "STC.L DBR,@-Rn", r::TranslateStcLDbr, r::TranslateMmuStcLDbr},
    {"0100nnnn1mmm0011", OpStcLBank, 0, OpClass::System, "StcLBank", "STC.L Rm_BANK,@-Rn", r::TranslateStcLBank, r::TranslateMmuStcLBank},
    {"0100mmmm00001110", OpLdcSr, OP_ENDS_BLOCK, OpClass::System, "LdcSr", "LDC Rm,SR", r::TranslateLdcSr, r::TranslateMmuLdcSr},
    {"0100mmmm00011110", OpLdcGbr, 0, OpClass::System, "LdcGbr", "LDC Rm,GBR", r::TranslateLdcGbr, r::TranslateMmuLdcGbr},
    {"0100mmmm00101110", OpLdcVbr, 0, OpClass::System, "LdcVbr", "LDC Rm,VBR", r::TranslateLdcVbr, r::TranslateMmuLdcVbr},
    {"0100mmmm00111110", OpLdcSsr, 0, OpClass::System, "LdcSsr", "LDC Rm,SSR", r::TranslateLdcSsr, r::TranslateMmuLdcSsr},
    {"0100mmmm01001110", OpLdcSpc, 0, OpClass::System, "LdcSpc", "LDC Rm,SPC", r::TranslateLdcSpc, r::TranslateMmuLdcSpc},
    {"0100mmmm11111010", OpLdcDbr, 0, OpClass::System, "LdcDbr", "LDC Rm,DBR", r::TranslateLdcDbr, r::TranslateMmuLdcDbr},
    {"0100mmmm1nnn1110", OpLdcBank, 0, OpClass::System, "LdcBank", "LDC Rm,Rn_BANK", r::TranslateLdcBank, r::TranslateMmuLdcBank},
    {"0100mmmm00000111", OpLdcLSr, OP_ENDS_BLOCK, OpClass::System, "LdcLSr", "LDC.L @Rm+,SR", r::TranslateLdcLSr, r::TranslateMmuLdcLSr},
    {"0100mmmm00010111", OpLdcLGbr, 0, OpClass::System, "LdcLGbr", "LDC.L @Rm+,GBR", r::TranslateLdcLGbr, r::TranslateMmuLdcLGbr},
    {"0100mmmm00100111", OpLdcLVbr, 0, OpClass::System, "LdcLVbr", "LDC.L @Rm+,VBR", r::TranslateLdcLVbr, r::TranslateMmuLdcLVbr},
    {"0100mmmm00110111", OpLdcLSsr, 0, OpClass::System, "LdcLSsr", "LDC.L @Rm+,SSR", r::TranslateLdcLSsr, r::TranslateMmuLdcLSsr},
    {"0100mmmm01000111", OpLdcLSpc, 0, OpClass::System, "LdcLSpc", "LDC.L @Rm+,SPC", r::TranslateLdcLSpc, r::TranslateMmuLdcLSpc},
    {"0100mmmm11110110", OpLdcLDbr, 0, OpClass::System, "LdcLDbr", "LDC.L @Rm+,DBR", r::TranslateLdcLDbr, r::TranslateMmuLdcLDbr},
    {"0100mmmm1nnn0111", OpLdcLBank, 0, OpClass::System, "LdcLBank", "LDC.L @Rm+,Rn_BANK", r::TranslateLdcLBank, r::TranslateMmuLdcLBank},
    {"0000nnnn00001010", OpStsMach, 0, OpClass::System, "StsMach", "STS MACH,Rn", r::TranslateStsMach, r::TranslateMmuStsMach},
    {"0000nnnn00011010", OpStsMacl, 0, OpClass::System, "StsMacl", "STS MACL,Rn", r::TranslateStsMacl, r::TranslateMmuStsMacl},
    {"0000nnnn00101010", OpStsPr, 0, OpClass::System, "StsPr", "STS PR,Rn", r::TranslateStsPr, r::TranslateMmuStsPr},
    {"0000nnnn01011010", OpStsFpul, 0, OpClass::System, "StsFpul", "STS FPUL,Rn", r::TranslateStsFpul, r::TranslateMmuStsFpul},
    {"0000nnnn01101010", OpStsFpscr, 0, OpClass::System, "StsFpscr", "STS FPSCR,Rn", r::TranslateStsFpscr, r::TranslateMmuStsFpscr},
    {"0100nnnn00000010", OpStsLMach, 0, OpClass::System, "StsLMach", "STS.L MACH,@-Rn", r::TranslateStsLMach, r::TranslateMmuStsLMach},
    {"0100nnnn00010010", OpStsLMacl, 0, OpClass::System, "StsLMacl", "STS.L MACL,@-Rn", r::TranslateStsLMacl, r::TranslateMmuStsLMacl},
    {"0100nnnn00100010", OpStsLPr, 0, OpClass::System, "StsLPr", "STS.L PR,@-Rn", r::TranslateStsLPr, r::TranslateMmuStsLPr},
    {"0100nnnn01010010", OpStsLFpul, 0, OpClass::System, "StsLFpul", "STS.L FPUL,@-Rn", r::TranslateStsLFpul, r::TranslateMmuStsLFpul},
    {"0100nnnn01100010", OpStsLFpscr, 0, OpClass::System, "StsLFpscr", "STS.L FPSCR,@-Rn", r::TranslateStsLFpscr, r::TranslateMmuStsLFpscr},
    {"0100mmmm00001010", OpLdsMach, 0, OpClass::System, "LdsMach", "LDS Rm,MACH", r::TranslateLdsMach, r::TranslateMmuLdsMach},
    {"0100mmmm00011010", OpLdsMacl, 0, OpClass::System, "LdsMacl", "LDS Rm,MACL", r::TranslateLdsMacl, r::TranslateMmuLdsMacl},
    {"0100mmmm00101010", OpLdsPr, 0, OpClass::System, "LdsPr", "LDS Rm,PR", r::TranslateLdsPr, r::TranslateMmuLdsPr},
    {"0100mmmm01011010", OpLdsFpul, 0, OpClass::System, "LdsFpul", "LDS Rm,FPUL", r::TranslateLdsFpul, r::TranslateMmuLdsFpul},
    {"0100mmmm01101010", OpLdsFpscr, OP_ENDS_BLOCK | OP_FPSCR_LOAD, OpClass::System, "LdsFpscr", "LDS Rm,FPSCR", r::TranslateLdsFpscr, r::TranslateMmuLdsFpscr},
    {"0100mmmm00000110", OpLdsLMach, 0, OpClass::System, "LdsLMach", "LDS.L @Rm+,MACH", r::TranslateLdsLMach, r::TranslateMmuLdsLMach},
    {"0100mmmm00010110", OpLdsLMacl, 0, OpClass::System, "LdsLMacl", "LDS.L @Rm+,MACL", r::TranslateLdsLMacl, r::TranslateMmuLdsLMacl},
    {"0100mmmm00100110", OpLdsLPr, 0, OpClass::System, "LdsLPr", "LDS.L @Rm+,PR", r::TranslateLdsLPr, r::TranslateMmuLdsLPr},
    {"0100mmmm01010110", OpLdsLFpul, 0, OpClass::System, "LdsLFpul", "LDS.L @Rm+,FPUL", r::TranslateLdsLFpul, r::TranslateMmuLdsLFpul},
    {"0100mmmm01100110", OpLdsLFpscr, OP_ENDS_BLOCK | OP_FPSCR_LOAD, OpClass::System, "LdsLFpscr", "LDS.L @Rm+,FPSCR", r::TranslateLdsLFpscr, r::TranslateMmuLdsLFpscr},
    {"0000000000011011", OpSleep, OP_SLEEP, OpClass::System, "Sleep", "SLEEP", r::TranslateSleep, r::TranslateMmuSleep},
    {"11000011iiiiiiii", OpTrapa, OP_BRANCH | OP_DYNAMIC_TARGET, OpClass::System, "Trapa", "TRAPA #imm", r::TranslateTrapa, r::TranslateMmuTrapa},
    {"0000000000111000", OpLdtlb, OP_ENDS_BLOCK, OpClass::System, "Ldtlb", "LDTLB", r::TranslateLdtlb, r::TranslateMmuLdtlb},
    {"0000nnnn10000011", OpPref, 0, OpClass::System, "Pref", "PREF @Rn", r::TranslatePref, r::TranslateMmuPref},
    {"0000nnnn10010011", OpOcbi, 0, OpClass::System, "Ocbi", "OCBI @Rn", r::TranslateOcbi, r::TranslateMmuOcbi},
    {"0000nnnn10100011", OpOcbp, 0, OpClass::System, "Ocbp", "OCBP @Rn", r::TranslateOcbp, r::TranslateMmuOcbp},
    {"0000nnnn10110011", OpOcbwb, 0, OpClass::System, "Ocbwb", "OCBWB @Rn", r::TranslateOcbwb, r::TranslateMmuOcbwb},
    {"0000nnnn11000011", OpMovcaL, 0, OpClass::System, "MovcaL", "MOVCA.L R0,@Rn", r::TranslateMovcaL, r::TranslateMmuMovcaL},
    {"0000000000001000", OpClrt, 0, OpClass::System, "Clrt", "CLRT", r::TranslateClrt, r::TranslateMmuClrt},
    {"0000000000011000", OpSett, 0, OpClass::System, "Sett", "SETT", r::TranslateSett, r::TranslateMmuSett},
    {"0000000001001000", OpClrs, 0, OpClass::System, "Clrs", "CLRS", r::TranslateClrs, r::TranslateMmuClrs},
    {"0000000001011000", OpSets, 0, OpClass::System, "Sets", "SETS", r::TranslateSets, r::TranslateMmuSets},
    {"0000000000101000", OpClrmac, 0, OpClass::System, "Clrmac", "CLRMAC", r::TranslateClrmac, r::TranslateMmuClrmac},
    {"0000000000001001", OpNop, 0, OpClass::System, "Nop", "NOP", r::TranslateNop, r::TranslateMmuNop},
    {"1111nnnnmmmm0000", OpFadd, 0, OpClass::Float, "Fadd", "FADD FRm,FRn|FADD DRm,DRn", r::TranslateFadd, r::TranslateMmuFadd},
    {"1111nnnnmmmm0001", OpFsub, 0, OpClass::Float, "Fsub", "FSUB FRm,FRn|FSUB DRm,DRn", r::TranslateFsub, r::TranslateMmuFsub},
    {"1111nnnnmmmm0010", OpFmul, 0, OpClass::Float, "Fmul", "FMUL FRm,FRn|FMUL DRm,DRn", r::TranslateFmul, r::TranslateMmuFmul},
    {"1111nnnnmmmm0011", OpFdiv, 0, OpClass::Float, "Fdiv", "FDIV FRm,FRn|FDIV DRm,DRn", r::TranslateFdiv, r::TranslateMmuFdiv},
    {"1111nnnnmmmm0100", OpFcmpEq, 0, OpClass::Float, "FcmpEq", "FCMP/EQ FRm,FRn|FCMP/EQ DRm,DRn", r::TranslateFcmpEq, r::TranslateMmuFcmpEq},
    {"1111nnnnmmmm0101", OpFcmpGt, 0, OpClass::Float, "FcmpGt", "FCMP/GT FRm,FRn|FCMP/GT DRm,DRn", r::TranslateFcmpGt, r::TranslateMmuFcmpGt},
    {"1111nnnnmmmm0110", OpFmovLoadIndexed, 0, OpClass::Float, "FmovLoadIndexed", "FMOV.S @(R0,Rm),FRn|FMOV @(R0,Rm),DRn", r::TranslateFmovLoadIndexed, r::TranslateMmuFmovLoadIndexed},
    {"1111nnnnmmmm0111", OpFmovStoreIndexed, 0, OpClass::Float, "FmovStoreIndexed", "FMOV.S FRm,@(R0,Rn)|FMOV DRm,@(R0,Rn)", r::TranslateFmovStoreIndexed, r::TranslateMmuFmovStoreIndexed},
    {"1111nnnnmmmm1000", OpFmovLoad, 0, OpClass::Float, "FmovLoad", "FMOV.S @Rm,FRn|FMOV @Rm,DRn", r::TranslateFmovLoad, r::TranslateMmuFmovLoad},
    {"1111nnnnmmmm1001", OpFmovLoadPostInc, 0, OpClass::Float, "FmovLoadPostInc", "FMOV.S @Rm+,FRn|FMOV @Rm+,DRn", r::TranslateFmovLoadPostInc, r::TranslateMmuFmovLoadPostInc},
    {"1111nnnnmmmm1010", OpFmovStore, 0, OpClass::Float, "FmovStore", "FMOV.S FRm,@Rn|FMOV DRm,@Rn", r::TranslateFmovStore, r::TranslateMmuFmovStore},
    {"1111nnnnmmmm1011", OpFmovStorePreDec, 0, OpClass::Float, "FmovStorePreDec", "FMOV.S FRm,@-Rn|FMOV DRm,@-Rn", r::TranslateFmovStorePreDec, r::TranslateMmuFmovStorePreDec},
    {"1111nnnnmmmm1100", OpFmov, 0, OpClass::Float, "Fmov", "FMOV FRm,FRn|FMOV DRm,DRn", r::TranslateFmov, r::TranslateMmuFmov},
    {"1111nnnn00001101", OpFsts, 0, OpClass::Float, "Fsts", "FSTS FPUL,FRn", r::TranslateFsts, r::TranslateMmuFsts},
    {"1111mmmm00011101", OpFlds, 0, OpClass::Float, "Flds", "FLDS FRm,FPUL", r::TranslateFlds, r::TranslateMmuFlds},
    {"1111nnnn00101101", OpFloat, 0, OpClass::Float, "Float", "FLOAT FPUL,FRn|FLOAT FPUL,DRn", r::TranslateFloat, r::TranslateMmuFloat},
    {"1111mmmm00111101", OpFtrc, 0, OpClass::Float, "Ftrc", "FTRC FRm,FPUL|FTRC DRm,FPUL", r::TranslateFtrc, r::TranslateMmuFtrc},
    {"1111nnnn01001101", OpFneg, 0, OpClass::Float, "Fneg", "FNEG FRn|FNEG DRn", r::TranslateFneg, r::TranslateMmuFneg},
    {"1111nnnn01011101", OpFabs, 0, OpClass::Float, "Fabs", "FABS FRn|FABS DRn", r::TranslateFabs, r::TranslateMmuFabs},
    {"1111nnnn01101101", OpFsqrt, 0, OpClass::Float, "Fsqrt", "FSQRT FRn|FSQRT DRn", r::TranslateFsqrt, r::TranslateMmuFsqrt},
    {"1111nnnn01111101", OpFsrra, 0, OpClass::Float, "Fsrra", "FSRRA FRn|", r::TranslateFsrra, r::TranslateMmuFsrra},
    {"1111nnnn10001101", OpFldi0, 0, OpClass::Float, "Fldi0", "FLDI0 FRn|", r::TranslateFldi0, r::TranslateMmuFldi0},
    {"1111nnnn10011101", OpFldi1, 0, OpClass::Float, "Fldi1", "FLDI1 FRn|", r::TranslateFldi1, r::TranslateMmuFldi1},
    {"1111nnnn10101101", OpFcnvsd, 0, OpClass::Float, "Fcnvsd", "|FCNVSD FPUL,DRn", r::TranslateFcnvsd, r::TranslateMmuFcnvsd},
    {"1111mmmm10111101", OpFcnvds, 0, OpClass::Float, "Fcnvds", "|FCNVDS DRm,FPUL", r::TranslateFcnvds, r::TranslateMmuFcnvds},
    {"1111nnmm11101101", OpFipr, 0, OpClass::Float, "Fipr", "FIPR FVm,FVn|", r::TranslateFipr, r::TranslateMmuFipr},
    {"1111nnn011111101", OpFsca, 0, OpClass::Float, "Fsca", "FSCA FPUL,DRn|", r::TranslateFsca, r::TranslateMmuFsca},
    {"1111nn0111111101", OpFtrv, 0, OpClass::Float, "Ftrv", "FTRV XMTRX,FVn|", r::TranslateFtrv, r::TranslateMmuFtrv},
    {"1111001111111101", OpFschg, OP_ENDS_BLOCK, OpClass::Float, "Fschg", "FSCHG|", r::TranslateFschg, r::TranslateMmuFschg},
    {"1111101111111101", OpFrchg, 0, OpClass::Float, "Frchg", "FRCHG|", r::TranslateFrchg, r::TranslateMmuFrchg},
    {"1111nnnnmmmm1110", OpFmac, 0, OpClass::Float, "Fmac", "FMAC FR0,FRm,FRn|", r::TranslateFmac, r::TranslateMmuFmac},
};
// clang-format on
static_assert(sizeof(g_OpcodeForms) / sizeof(g_OpcodeForms[0]) == OPCODE_FORM_COUNT);
// Evaluated by the compiler, so a bad table stops the build instead of misrouting an opcode at run
// time. BuildIndex relies on it: it writes index slots without looking whether another form
// already holds them, and with no double claims the order of the rows cannot change which form an
// opcode gets. Close neighbours show how tight the encodings are: FSCA, FTRV, FSCHG and FRCHG all
// begin with 0xF and end in 0xFD, and only bits 8-11 tell them apart (FSCA has bit 8 clear, FTRV
// has 01 in bits 9-8, the other two are 0011 and 1011).
static_assert(FindDoubleClaim(g_OpcodeForms, OPCODE_FORM_COUNT) < 0,
              "an SH-4 opcode is claimed by two forms, or an encoding is malformed");

namespace {

// Direct map from a whole 16-bit opcode, operand fields included, to a row of g_OpcodeForms, so a
// lookup needs no decoding. It takes 65536 * 2 bytes = 128 KB. Row numbers run from 0 to 208,
// which is too wide for a signed byte, and the signed 16-bit type leaves room for -1 as the mark
// of an opcode that no form claims. The contents mean nothing until BuildIndex has run: the zeros
// of static storage would read as row 0, MOV Rm,Rn, for every opcode.
int16_t formIndex[65536];
// Tells a filled formIndex from its zeroed start state, which the entries themselves cannot do
// because 0 is a valid row number. Nothing here sets it back to false, so the index is built once
// and then stays fixed for the life of the process; that fits, as the table it comes from is
// constant.
bool built = false;

// Finds a row by its short name rather than by its opcode, which is the job of FormIndexOf.
// BuildIndex uses it to locate NOP without a fixed row number, so rows can be added or moved
// without touching that code. The match is exact and case-sensitive: "Nop" is found by that
// spelling and not by "NOP". The name must be a non-null, zero-terminated string.
int32_t FormIndexFor(const char* name) {
    // A linear scan is enough, because the only use here is a single call while the index is
    // built. If two rows had the same name, the lower row would win.
    for (int32_t i = 0; i < OPCODE_FORM_COUNT; ++i) {
        // The walk below moves this pointer and its partner, so both are set afresh for every row;
        // the table's own strings are never modified.
        const char* a = g_OpcodeForms[i].name;
        // Restarts at the beginning of the wanted name, since the previous row may have left its
        // pointer in the middle of the string.
        const char* b = name;
        while (*a && *a == *b) ++a, ++b;
        // The walk stops either at the first differing character or at the end of the row's name.
        // The two characters are equal here only when both strings ended together, so a mere
        // prefix does not count. For example, "Mov" against "MovImm" stops with the terminator on
        // one side and 'I' on the other and is rejected, and "Not" against "Nop" stops at 't' and
        // 'p'.
        if (*a == *b) return i;
    }
    // The same value that marks an unclaimed opcode in formIndex. If the "Nop" row were renamed
    // without changing the call in BuildIndex, opcode 0x0000 would therefore silently become
    // unclaimed instead of running as NOP; neither static_assert above looks for that name.
    return -1;
}

// Expands every encoding pattern into all the opcodes it covers. The order of the three stages
// matters: the whole index is first marked unclaimed, then each form writes its own opcodes, and
// last comes the exception for 0x0000. No pattern in the table matches 0x0000, so without that
// last stage it would stay at -1, and if the exception were moved ahead of the first loop, the
// loop would wipe it out.
void BuildIndex() {
    // Iterates by reference, as a copy would leave the array at zero. Whatever keeps this -1 to
    // the end is an opcode outside the instruction set: 0xFFFD, for instance, fits neither FSCA,
    // FTRV, FSCHG nor FRCHG, nor any other row.
    for (int16_t& f : formIndex) f = -1;
    // The position of a row in the table is the number that gets stored, so reordering the table
    // renumbers the forms. Any code that keeps such a number must take it from the same build of
    // the table.
    for (int32_t i = 0; i < OPCODE_FORM_COUNT; ++i) {
        // Mask() marks the encoding bits fixed to 0 or 1 and Match() gives their values; the
        // letters in the pattern are the free operand bits. For ADD Rm,Rn, "0011nnnnmmmm1100", the
        // mask is 0xF00F, the match is 0x300C and the free bits come out as 0x0FF0, which makes
        // 256 opcodes. The complement has to be cut to 16 bits, because the upper half of the
        // 32-bit value would otherwise count as free too and drive the index past its 65536
        // entries.
        const OpcodeForm& f = g_OpcodeForms[i];
        // Walk every value of the free bits of the encoding.
        uint32_t freeBits = ~uint32_t(f.Mask()) & 0xFFFF;
        // Holds one setting of the operand bits and never has a bit outside freeBits. It starts
        // with all operand fields zero, so the first opcode entered for MOV Rm,Rn is 0x6003, which
        // is MOV R0,R0.
        uint32_t v = 0;
        // The test has to come after the body. Zero is both the first value and the sign that the
        // walk has wrapped round, so a loop that tested first would enter nothing at all. Forms
        // without operands, such as RTS or NOP, have no free bits: the body runs once for their
        // single opcode, the step gives zero again and the loop ends.
        do {
            // The fixed bits and the operand bits do not overlap, so OR joins them without
            // disturbing either. With the ADD pattern, match 0x300C and v = 0x0120 give 0x312C,
            // which is ADD R2,R1. The widest forms are BRA and BSR with 12 free bits, and each of
            // them fills 4096 slots: BRA takes 0xA000 to 0xAFFF. The narrowing cast loses nothing,
            // since the row number is at most 208.
            formIndex[f.Match() | v] = int16_t(i);
            // Steps to the next larger value that uses only free bits. Subtracting freeBits equals
            // adding its complement plus one, so the fixed positions are filled with ones and a
            // carry passes straight over them to the next free bit. For STC Rm_BANK,Rn the free
            // bits are 0x0F70: v runs 0x000, 0x010 and so on to 0x070, then jumps to 0x100,
            // because (0x070 - 0xF70) & 0xF70 = 0x100. After 128 values v equals freeBits, the
            // difference is zero and the walk ends. The subtraction may go below zero, which is
            // well defined for unsigned values.
            v = (v - freeBits) & freeBits;
        } while (v != 0);
    }
    // Opcode 0x0000 executes as NOP.
    formIndex[0] = int16_t(FormIndexFor("Nop"));
    // Set last, after the 0x0000 entry is in place, so the flag stands for a complete index and
    // not for one still being filled.
    built = true;
}

}  // namespace

// Row number in g_OpcodeForms of the form that an opcode belongs to, or -1 when the SH-4 has no
// such instruction. A caller must test for the negative value before using the result as an array
// index. Opcode 0x0000 is the one special case: it reports the NOP row although the encoding of
// NOP is 0x0009. The operand values play no part in the result, so 0x312C and 0x300C both lead to
// the ADD Rm,Rn row.
int32_t FormIndexOf(uint32_t opcode) {
    // The first lookup pays for filling all 65536 entries, and later ones cost only this test and
    // an array read. No separate initialisation call is needed. The flag and the form table are
    // both constant-initialised, so a lookup made from a static constructor in another source file
    // also finds them ready and builds the index correctly.
    if (!built) BuildIndex();
    // Only the low 16 bits count, which keeps the access inside the array for any argument. A
    // fetched word that was sign-extended to 0xFFFFE105 gives the same row as 0xE105, which is MOV
    // #5,R1. Widening the 16-bit entry to the return type keeps its sign, so an unclaimed opcode
    // still comes out as -1.
    return formIndex[opcode & 0xFFFF];
}

}  // namespace SH4
