/* A qemu TCG plugin that counts the instructions the emulated core runs,
 * picture by picture, split into the clear, the fills and the flip of each
 * picture and everything else.
 *
 *   qemu-arm -plugin libinsn-count.so,fill=ADDR,flip=ADDR,code=FILE,frames=N,out=FILE ...
 *
 * fill and flip are the entry addresses of SDL_FillRect and SDL_Flip; code
 * names the program's own functions, one "start end" (hexadecimal, end
 * exclusive) a line. Counting is per translated block (each block's
 * instructions counted each time it runs), and a block belongs to what was
 * last entered: SDL_FillRect (the first call after a flip is that
 * picture's clear, the others are fills) or SDL_Flip, until the program's
 * own code runs again (a return to it, or its next instruction), which
 * counts as other. A frame runs from one flip's entry to the next, so each
 * holds one flip, one clear, the fills and the rest of the frame loop.
 * After N frames (not counting the start-up up to the first flip) they
 * are written to the out file, one line each: "clear fills flip other".
 *
 * With funcs=FILE ("address name" a line: every function's entry) the
 * other instructions of those frames are also split by where they ran:
 * in the program's own code ("(own code)"), or in a function the own code
 * called, with everything that function called in turn; written after the
 * frames as "name count" lines, following a line "callees". */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

enum { OTHER, CLEAR, FILLS, FLIP, KINDS };
enum { INNER, OWN_CODE, FILL_ENTRY, FLIP_ENTRY, FUNC_ENTRY };

struct block {
    int kind;
    int func;       /* FUNC_ENTRY: index into funcs */
    uint64_t n;
};

static uint64_t fill_entry, flip_entry;
static uint64_t (*code)[2];
static size_t ncode;
static long want_frames = 100;
static const char *out_path = "insn-count.txt";

static int current = OTHER;
static int next_fill_is_clear = 1;
static uint64_t counts[KINDS];
static long frames = -1;        /* -1: before the first flip */
static uint64_t (*recorded)[KINDS];
static int written;

static uint64_t *func_addr;
static char **func_name;
static size_t nfuncs;
static int callee = -1;         /* -1: the own code itself */
static int last_was_own;
static uint64_t *by_callee;     /* [nfuncs + 1], own code first */

static int own_code(uint64_t pc)
{
    size_t i;
    for (i = 0; i < ncode; ++i)
        if (pc >= code[i][0] && pc < code[i][1])
            return 1;
    return 0;
}

static void write_frames(void)
{
    FILE *f = fopen(out_path, "w");
    long i;
    if (f == NULL)
        return;
    for (i = 0; i < frames; ++i)
        fprintf(f, "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 "\n",
                recorded[i][CLEAR], recorded[i][FILLS], recorded[i][FLIP], recorded[i][OTHER]);
    if (by_callee != NULL) {
        size_t k;
        fprintf(f, "callees\n");
        fprintf(f, "(own code) %" PRIu64 "\n", by_callee[0]);
        for (k = 0; k < nfuncs; ++k)
            if (by_callee[k + 1] != 0)
                fprintf(f, "%s %" PRIu64 "\n", func_name[k], by_callee[k + 1]);
    }
    fclose(f);
    written = 1;
}

static void block_exec(unsigned int vcpu, void *udata)
{
    const struct block *b = udata;
    (void)vcpu;
    switch (b->kind) {
    case OWN_CODE:
        current = OTHER;
        callee = -1;
        break;
    case FUNC_ENTRY:
        if (last_was_own)
            callee = b->func;
        break;
    case FILL_ENTRY:
        current = next_fill_is_clear ? CLEAR : FILLS;
        next_fill_is_clear = 0;
        break;
    case FLIP_ENTRY:
        if (frames >= 0 && frames < want_frames)
            memcpy(recorded[frames], counts, sizeof counts);
        ++frames;
        if (frames == want_frames && !written)
            write_frames();
        memset(counts, 0, sizeof counts);
        current = FLIP;
        next_fill_is_clear = 1;
        break;
    default:
        break;
    }
    counts[current] += b->n;
    if (current == OTHER && by_callee != NULL && frames >= 0 && frames < want_frames)
        by_callee[callee + 1] += b->n;
    last_was_own = b->kind == OWN_CODE;
}

static int func_index(uint64_t pc)
{
    size_t lo = 0, hi = nfuncs;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (func_addr[mid] < pc)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < nfuncs && func_addr[lo] == pc ? (int)lo : -1;
}

static void block_trans(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    struct block *b = malloc(sizeof *b);
    uint64_t pc = qemu_plugin_tb_vaddr(tb);
    (void)id;
    b->n = qemu_plugin_tb_n_insns(tb);
    if (pc == fill_entry)
        b->kind = FILL_ENTRY;
    else if (pc == flip_entry)
        b->kind = FLIP_ENTRY;
    else if (own_code(pc))
        b->kind = OWN_CODE;
    else if ((b->func = func_index(pc)) >= 0)
        b->kind = FUNC_ENTRY;
    else
        b->kind = INNER;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, block_exec, QEMU_PLUGIN_CB_NO_REGS, b);
}

static void at_exit(qemu_plugin_id_t id, void *p)
{
    (void)id;
    (void)p;
    if (!written && frames > 0)
        write_frames();
}

/* "address name" lines, sorted by address. */
static int read_funcs(const char *path)
{
    FILE *f = fopen(path, "r");
    uint64_t a;
    char name[512];
    size_t cap = 0;
    if (f == NULL)
        return -1;
    while (fscanf(f, "%" SCNx64 " %511s", &a, name) == 2) {
        if (nfuncs == cap) {
            cap = cap ? 2 * cap : 256;
            func_addr = realloc(func_addr, cap * sizeof *func_addr);
            func_name = realloc(func_name, cap * sizeof *func_name);
        }
        func_addr[nfuncs] = a;
        func_name[nfuncs] = strdup(name);
        ++nfuncs;
    }
    fclose(f);
    by_callee = calloc(nfuncs + 1, sizeof *by_callee);
    return 0;
}

static int read_code(const char *path)
{
    FILE *f = fopen(path, "r");
    uint64_t lo, hi;
    size_t cap = 0;
    if (f == NULL)
        return -1;
    while (fscanf(f, "%" SCNx64 " %" SCNx64, &lo, &hi) == 2) {
        if (ncode == cap) {
            cap = cap ? 2 * cap : 64;
            code = realloc(code, cap * sizeof *code);
        }
        code[ncode][0] = lo;
        code[ncode][1] = hi;
        ++ncode;
    }
    fclose(f);
    return 0;
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info,
                                           int argc, char **argv)
{
    int i;
    (void)info;
    for (i = 0; i < argc; ++i) {
        const char *a = argv[i];
        if (strncmp(a, "fill=", 5) == 0)
            fill_entry = strtoull(a + 5, NULL, 16);
        else if (strncmp(a, "flip=", 5) == 0)
            flip_entry = strtoull(a + 5, NULL, 16);
        else if (strncmp(a, "frames=", 7) == 0)
            want_frames = strtol(a + 7, NULL, 10);
        else if (strncmp(a, "out=", 4) == 0)
            out_path = a + 4;
        else if (strncmp(a, "funcs=", 6) == 0) {
            if (read_funcs(a + 6) != 0) {
                fprintf(stderr, "insn-count: cannot read %s\n", a + 6);
                return -1;
            }
        } else if (strncmp(a, "code=", 5) == 0) {
            if (read_code(a + 5) != 0) {
                fprintf(stderr, "insn-count: cannot read %s\n", a + 5);
                return -1;
            }
        } else {
            fprintf(stderr, "insn-count: unknown argument %s\n", a);
            return -1;
        }
    }
    if (fill_entry == 0 || flip_entry == 0 || ncode == 0 || want_frames <= 0) {
        fprintf(stderr, "insn-count: needs fill=, flip=, code= and frames=\n");
        return -1;
    }
    recorded = calloc((size_t)want_frames, sizeof *recorded);
    qemu_plugin_register_vcpu_tb_trans_cb(id, block_trans);
    qemu_plugin_register_atexit_cb(id, at_exit, NULL);
    return 0;
}
