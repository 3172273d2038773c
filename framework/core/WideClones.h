#pragma once
// Loops that come in a wide-vector form too, picked at load time on
// processors that have it. The lanes must do the very operations of the
// plain form, so that both give the same bits. Only for functions of one
// file (in an anonymous namespace): clang leaves a call to a clone from
// another file unresolved, so other files call a plain function that calls
// the clone.

#if defined(__SANITIZE_THREAD__)
// The pick runs before ThreadSanitizer's runtime is up, and its instrumented
// form crashes there; that build keeps the plain form.
#define SN_WIDE_CLONES
#else
#define SN_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// Four doubles as one value, the loops' unit: the wide form holds it in one
// register, the plain form splits it into pairs.
typedef double TQuad __attribute__((vector_size(32)));
