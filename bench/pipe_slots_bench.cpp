// The issue slots of the AVX-512 operations that the escape kernels are made of, alone, beside
// the multiplies and additions of a step, and in whole steps, for the pipe limits that
// bench/escape_kernels_bench.cpp is measured against. Each benchmark runs a loop of groups of
// operations (independent ones in more chains than their latency needs, or the steps of a few
// vectors with their true dependencies) and, in turn with it, a chain of dependent integer
// additions, one a cycle; "cycles" is the cycles of one group, from the shortest time of each
// (this virtual machine has no cycle counter). The values stay 0 or 1 and raise no flag.
#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <algorithm>
#include <cstdint>

#include "cycle_chain.h"
#include "platform/simd_level.h"

// Each mix_NAME(n) makes 8 n groups of its operations. zmm30 holds 1.0, zmm31 and zmm29 0.0,
// zmm0 to zmm15 1.0, zmm16 to zmm28 integer zeros but zmm24, all ones; k1 to k4 all lanes.
// Every vector and mask register is the caller's to save, so the functions need no more than
// their instructions.
extern "C" {
void mix_mul(int64_t n);
void mix_add(int64_t n);
void mix_cmp(int64_t n);
void mix_int_add(int64_t n);
void mix_kandn(int64_t n);
void mix_kmov_from_mask(int64_t n);
void mix_kmov_to_mask(int64_t n);
void mix_broadcast_gpr(int64_t n);
void mix_broadcast_load(int64_t n);
void mix_masked_move(int64_t n);
void mix_compress(int64_t n);
void mix_expand(int64_t n);
void mix_expand_load(int64_t n);
void mix_mul_add(int64_t n);
void mix_cmp_beside(int64_t n);
void mix_int_add_beside(int64_t n);
void mix_kandn_beside(int64_t n);
void mix_kmov_beside(int64_t n);
void mix_step_by_sum(int64_t n);
void mix_steps_alternating(int64_t n);
void mix_step_counted(int64_t n);
void mix_lane_step(int64_t n);
void mix_chained_counted_4(int64_t n);
void mix_chained_alternating_3(int64_t n);
void mix_chained_alternating_4(int64_t n);
void mix_chained_alternating_5(int64_t n);
}

asm(R"(
    .text
    .macro mix name, body
    .globl \name
    .type \name, @function
\name:
    mov $0x3ff0000000000000, %rax
    vpbroadcastq %rax, %zmm30
    vpxorq %zmm31, %zmm31, %zmm31
    .irp r,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
    vmovapd %zmm30, %zmm\r
    .endr
    .irp r,16,17,18,19,20,21,22,23,25,26,27,28,29
    vpxorq %zmm\r, %zmm\r, %zmm\r
    .endr
    vpternlogq $0xff, %zmm24, %zmm24, %zmm24
    kxnorb %k0, %k0, %k1
    kxnorb %k0, %k0, %k2
    kxnorb %k0, %k0, %k3
    kxnorb %k0, %k0, %k4
    sub $64, %rsp
    vmovdqu64 %zmm31, (%rsp)
    .p2align 5
1:
    .rept 8
    \body
    .endr
    dec %rdi
    jnz 1b
    add $64, %rsp
    vzeroupper
    ret
    .size \name, .-\name
    .endm

    .macro each op, regs:vararg
    .irp r,\regs
    \op \r
    .endr
    .endm
    .macro op_mul r
    vmulpd %zmm30, %zmm\r, %zmm\r
    .endm
    .macro op_add r
    vaddpd %zmm31, %zmm\r, %zmm\r
    .endm
    .macro op_cmp k
    vcmppd $14, %zmm31, %zmm15, %k\k
    .endm
    .macro op_int_add r
    vpaddq %zmm24, %zmm\r, %zmm\r{%k1}
    .endm
    .macro op_kandn k
    kandnb %k1, %k\k, %k\k
    .endm
    .macro op_kmov_from_mask k
    kmovb %k\k, %eax
    .endm
    .macro op_kmov_to_mask k
    kmovb %edi, %k\k
    .endm
    .macro op_broadcast_gpr r
    vpbroadcastq %rdi, %zmm\r
    .endm
    .macro op_broadcast_load r
    vpbroadcastq (%rsp), %zmm\r
    .endm
    .macro op_masked_move r
    vmovapd %zmm16, %zmm\r{%k1}
    .endm
    .macro op_compress r
    vpcompressq %zmm16, %zmm\r{%k1}{z}
    .endm
    .macro op_expand r
    vpexpandq %zmm16, %zmm\r{%k1}
    .endm
    .macro op_expand_load r
    vexpandpd (%rsp), %zmm\r{%k1}
    .endm

    .macro body_mul
    each op_mul, 0,1,2,3,4,5,6,7
    .endm
    .macro body_add
    each op_add, 0,1,2,3,4,5,6,7
    .endm
    .macro body_cmp
    each op_cmp, 5,6,7,0,5,6,7,0
    .endm
    .macro body_int_add
    each op_int_add, 16,17,18,19,20,21,22,23
    .endm
    .macro body_kandn
    each op_kandn, 5,6,7,0,5,6,7,0
    .endm
    .macro body_kmov_from_mask
    each op_kmov_from_mask, 1,2,3,4,1,2,3,4
    .endm
    .macro body_kmov_to_mask
    each op_kmov_to_mask, 5,6,7,0,5,6,7,0
    .endm
    .macro body_broadcast_gpr
    each op_broadcast_gpr, 0,1,2,3,4,5,6,7
    .endm
    .macro body_broadcast_load
    each op_broadcast_load, 0,1,2,3,4,5,6,7
    .endm
    .macro body_masked_move
    each op_masked_move, 0,1,2,3,4,5,6,7
    .endm
    .macro body_compress
    each op_compress, 0,1,2,3,4,5,6,7
    .endm
    .macro body_expand
    each op_expand, 0,1,2,3,4,5,6,7
    .endm
    .macro body_expand_load
    each op_expand_load, 0,1,2,3,4,5,6,7
    .endm

    # 8 multiplies and 8 additions, alone and beside 8 operations of one other kind.
    .macro body_mul_add
    each op_mul, 0,1,2,3,4,5,6,7
    each op_add, 8,9,10,11,12,13,14,15
    .endm
    .macro body_cmp_beside
    body_mul_add
    body_cmp
    .endm
    .macro body_int_add_beside
    body_mul_add
    body_int_add
    .endm
    .macro body_kandn_beside
    body_mul_add
    body_kandn
    .endm
    .macro body_kmov_beside
    body_mul_add
    body_kmov_from_mask
    .endm

    # The operations of one step of one vector, independent: 3 multiplies and 5 additions (the
    # iterate doubled by an addition) and the compare.
    .macro step_by_sum
    each op_mul, 0,1,2
    each op_add, 8,9,10,11,12
    vcmppd $14, %zmm31, %zmm15, %k5
    .endm
    .macro body_step_by_sum
    step_by_sum
    .endm
    # Two steps, the second doubling by a multiply: 7 multiplies, 9 additions, 2 compares.
    .macro body_steps_alternating
    step_by_sum
    each op_mul, 3,4,5,6
    each op_add, 13,14,7,8
    vcmppd $14, %zmm31, %zmm15, %k6
    .endm
    # The group engine's step: the compare masked by the lanes still going, those not escaped
    # by an and-not of masks, and their counts up by a masked integer addition.
    .macro body_step_counted
    each op_mul, 0,1,2
    each op_add, 8,9,10,11,12
    vcmppd $14, %zmm31, %zmm15, %k5{%k1}
    kandnb %k1, %k5, %k5
    vpaddq %zmm24, %zmm16, %zmm16{%k5}
    .endm
    # The lane engine's step: 6 multiplies, 4 additions, the compare and its bits to an
    # integer register.
    .macro body_lane_step
    each op_mul, 0,1,2,3,4,5
    each op_add, 8,9,10,11
    vcmppd $14, %zmm31, %zmm15, %k5
    kmovb %k5, %eax
    or %eax, %edx
    .endm

    # One step of one vector with its dependencies: zr, zi, zr2, zi2 the registers of its
    # iterate and squares (c = 0 in zmm31), t a temporary, two 2.0 (here 1.0, which keeps the
    # values bounded) to double by a multiply or blank to double by an addition; gpr takes the
    # escape bits, or with gpr blank the lanes going in k\going count up in zmm\tag.
    .macro vstep zr, zi, zr2, zi2, t, two, gpr, going=1, tag=16
    .ifb \two
    vaddpd %zmm\zr, %zmm\zr, %zmm\t
    .else
    vmulpd %zmm\two, %zmm\zr, %zmm\t
    .endif
    vsubpd %zmm\zi2, %zmm\zr2, %zmm\zr
    vaddpd %zmm31, %zmm\zr, %zmm\zr
    vmulpd %zmm\zi, %zmm\t, %zmm\t
    vaddpd %zmm31, %zmm\t, %zmm\zi
    vmulpd %zmm\zr, %zmm\zr, %zmm\zr2
    vmulpd %zmm\zi, %zmm\zi, %zmm\zi2
    vaddpd %zmm\zi2, %zmm\zr2, %zmm\t
    .ifb \gpr
    vcmppd $14, %zmm29, %zmm\t, %k5{%k\going}
    kandnb %k\going, %k5, %k\going
    vpaddq %zmm24, %zmm\tag, %zmm\tag{%k\going}
    .else
    vcmppd $14, %zmm29, %zmm\t, %k5
    kmovb %k5, %eax
    shl $8, \gpr
    or %rax, \gpr
    .endif
    .endm
    .macro body_chained_counted_4
    vstep 0, 1, 2, 3, 24, , , 1, 16
    vstep 6, 7, 8, 9, 25, , , 2, 17
    vstep 12, 13, 14, 15, 26, , , 3, 18
    vstep 19, 20, 21, 22, 27, , , 4, 23
    .endm
    .macro body_chained_alternating_3
    vstep 0, 1, 2, 3, 24, 30, %rdx
    vstep 6, 7, 8, 9, 25, , %rcx
    vstep 12, 13, 14, 15, 26, 30, %rsi
    .endm
    .macro body_chained_alternating_4
    body_chained_alternating_3
    vstep 18, 19, 20, 21, 27, , %r8
    .endm
    .macro body_chained_alternating_5
    body_chained_alternating_4
    vstep 4, 5, 10, 11, 28, 30, %r9
    .endm

    .irp name,mul,add,cmp,int_add,kandn,kmov_from_mask,kmov_to_mask,broadcast_gpr,broadcast_load
    mix mix_\name, body_\name
    .endr
    .irp name,masked_move,compress,expand,expand_load,mul_add,cmp_beside,int_add_beside
    mix mix_\name, body_\name
    .endr
    .irp name,kandn_beside,kmov_beside,step_by_sum,steps_alternating,step_counted,lane_step
    mix mix_\name, body_\name
    .endr
    .irp name,chained_counted_4,chained_alternating_3,chained_alternating_4,chained_alternating_5
    mix mix_\name, body_\name
    .endr
)");

namespace {

// Cycles of one of the mix's groups: its loop's shortest time against the chain's shortest,
// each loop run in turn with the other so that both see the same clock.
void pipe_slots(benchmark::State& state, void (*mix)(int64_t), double groups_per_turn) {
    if (!simd_level_supported(SimdLevel::avx512)) {
        state.SkipWithError("the processor lacks AVX-512");
        return;
    }
    constexpr int64_t turns = 1 << 14;
    double mix_time = 1e30, chain_time = 1e30;
    for (auto _ : state) {
        const double t0 = cycle_chain::thread_seconds();
        mix(turns);
        const double t1 = cycle_chain::thread_seconds();
        cycle_chain::run(turns);
        const double t2 = cycle_chain::thread_seconds();
        if (t1 > t0 && t2 > t1) {
            mix_time = std::min(mix_time, t1 - t0);
            chain_time = std::min(chain_time, t2 - t1);
        }
    }
    state.counters["cycles"] = mix_time / chain_time * cycle_chain::adds_a_turn / groups_per_turn;
}

}  // namespace

// Eight operations of one kind a group.
BENCHMARK_CAPTURE(pipe_slots, mul, mix_mul, 8);
BENCHMARK_CAPTURE(pipe_slots, add, mix_add, 8);
BENCHMARK_CAPTURE(pipe_slots, cmp, mix_cmp, 8);
BENCHMARK_CAPTURE(pipe_slots, int_add, mix_int_add, 8);
BENCHMARK_CAPTURE(pipe_slots, kandn, mix_kandn, 8);
BENCHMARK_CAPTURE(pipe_slots, kmov_from_mask, mix_kmov_from_mask, 8);
BENCHMARK_CAPTURE(pipe_slots, kmov_to_mask, mix_kmov_to_mask, 8);
BENCHMARK_CAPTURE(pipe_slots, broadcast_gpr, mix_broadcast_gpr, 8);
BENCHMARK_CAPTURE(pipe_slots, broadcast_load, mix_broadcast_load, 8);
BENCHMARK_CAPTURE(pipe_slots, masked_move, mix_masked_move, 8);
BENCHMARK_CAPTURE(pipe_slots, compress, mix_compress, 8);
BENCHMARK_CAPTURE(pipe_slots, expand, mix_expand, 8);
BENCHMARK_CAPTURE(pipe_slots, expand_load, mix_expand_load, 8);
// 8 multiplies and 8 additions, alone and beside 8 operations of another kind.
BENCHMARK_CAPTURE(pipe_slots, mul_add, mix_mul_add, 8);
BENCHMARK_CAPTURE(pipe_slots, cmp_beside, mix_cmp_beside, 8);
BENCHMARK_CAPTURE(pipe_slots, int_add_beside, mix_int_add_beside, 8);
BENCHMARK_CAPTURE(pipe_slots, kandn_beside, mix_kandn_beside, 8);
BENCHMARK_CAPTURE(pipe_slots, kmov_beside, mix_kmov_beside, 8);
// Cycles of one step of one vector of eight lanes.
BENCHMARK_CAPTURE(pipe_slots, step_by_sum, mix_step_by_sum, 8);
BENCHMARK_CAPTURE(pipe_slots, steps_alternating, mix_steps_alternating, 16);
BENCHMARK_CAPTURE(pipe_slots, step_counted, mix_step_counted, 8);
BENCHMARK_CAPTURE(pipe_slots, lane_step, mix_lane_step, 8);
BENCHMARK_CAPTURE(pipe_slots, chained_counted_4, mix_chained_counted_4, 32);
BENCHMARK_CAPTURE(pipe_slots, chained_alternating_3, mix_chained_alternating_3, 24);
BENCHMARK_CAPTURE(pipe_slots, chained_alternating_4, mix_chained_alternating_4, 32);
BENCHMARK_CAPTURE(pipe_slots, chained_alternating_5, mix_chained_alternating_5, 40);
#endif
