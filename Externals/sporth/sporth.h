/*
 * Our own interpreter of the Sporth stack language, limited to a fixed list of words (see SporthWords.cpp).
 *
 * A program is a list of numbers, strings and words. It is compiled by a create pass, made ready by one init
 * pass, run by one compute pass per sample frame and released by a destroy pass:
 *   create   numbers and strings are pushed; each word checks and pops its arguments, makes its state and
 *            pushes placeholders
 *   init     numbers and strings are pushed; each word pops its arguments, initialises its state, pushes
 *   compute  numbers are pushed, strings are not; each word pops its numbers and pushes its outputs
 *   destroy  each word frees its state
 * The value stack is not cleared between passes or frames: what the create and init passes leave stays at its
 * bottom, and a program must leave as many values per frame as its host takes.
 *
 * The compute pass allocates nothing, takes no lock and writes nothing to any stream: it may run on the render
 * thread. Everything else allocates and belongs off it.
 *
 * Program text is outside input: it compiles, or fails with an error naming the token, and no word reaches
 * a file, a library or memory beyond the program's stack, registers and tables.
 */
#ifndef SPORTH_H
#define SPORTH_H

#include "soundpipe.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Passes, kept in plumber_data.mode, and the statuses of every entry point and word. */
#define PLUMBER_CREATE 0
#define PLUMBER_INIT 1
#define PLUMBER_COMPUTE 2
#define PLUMBER_DESTROY 3
#define PLUMBER_NOTOK 4
#define PLUMBER_OK 5
#define SPORTH_NOTOK 4
#define SPORTH_OK 5

#define SPORTH_STACK_SIZE 32
#define SPORTH_REGISTER_COUNT 16

#define SPORTH_FLOAT 1
#define SPORTH_STRING 2

typedef struct sporth_stack_entry {
    int type;               /* SPORTH_FLOAT or SPORTH_STRING */
    SPFLOAT fval;
    char *sval;             /* not owned: points into the program or at the pusher's text */
} sporth_stack_entry;

/* The value stack. Once `error` is above 0 every push is refused and every pop gives 0 (or no string) until
 * the program is compiled again. */
typedef struct sporth_stack {
    int pos;                /* entries in use */
    unsigned int error;     /* failed pushes and pops so far */
    sporth_stack_entry stack[SPORTH_STACK_SIZE];
} sporth_stack;

typedef struct plumber_data plumber_data;

/* A custom word: called in every pass with the state (its mode gives the pass), the program's stack and the
 * address of this use's user-data slot, which starts as the registered user data. Returns PLUMBER_OK or
 * PLUMBER_NOTOK. In the compute pass it runs on the render thread: it must not block, allocate or lock. */
typedef int (*plumber_dyn_func)(plumber_data *pd, sporth_stack *stack, void **ud);

struct plumber_data {
    int mode;                               /* the pass being run */
    sp_data *sp;                            /* the Soundpipe context; set by the host after plumber_init */
    SPFLOAT p[SPORTH_REGISTER_COUNT];       /* registers, all 0 after plumber_init */
    sporth_stack *stack;                    /* the running program's stack (an empty one without a program) */
    void *internal;                         /* the program, its tables and registered functions; ours */
};

int sporth_stack_push_float(sporth_stack *stack, SPFLOAT value);
/* From an empty stack, or with a string on top: 0, and the error is counted. */
SPFLOAT sporth_stack_pop_float(sporth_stack *stack);
/* Stores the pointer, not a copy: the text must outlive its place on the stack. */
int sporth_stack_push_string(sporth_stack *stack, char **str);
/* NULL, and the error counted, when the top is no string. */
char *sporth_stack_pop_string(sporth_stack *stack);
/* Checks the topmost strlen(fmt) entries, the first character naming the deepest: 'f' a number, 's' a string,
 * 'n' either. Fails (counting an error) on too few entries or another type, and at once after an error. */
int sporth_check_args(sporth_stack *stack, const char *fmt);

/* Makes the state ready for plumber_init (the built-in words are known from then on). */
int plumber_register(plumber_data *pd);
/* Create mode, no program (any previous one is destroyed), registers 0, an empty stack and function map. */
int plumber_init(plumber_data *pd);
/* Binds a custom word name to a function and its user data for the next compile. A name given twice keeps
 * both entries; the first is found. */
int plumber_ftmap_add_function(plumber_data *pd, const char *name, plumber_dyn_func fn, void *ud);
/* The create pass: compiles the text into the state. On failure nothing is left to run and the error names
 * the token (plumber_error_message). Not while the state is being computed on another thread. */
int plumber_parse_string(plumber_data *pd, const char *text);
/* Runs the program in the given pass. PLUMBER_NOTOK without a program, and from the init pass when a word
 * failed there. The compute pass is real-time safe. */
int plumber_compute(plumber_data *pd, int mode);
/* Destroys the program (and one not yet swapped in) and frees everything the state holds. */
int plumber_clean(plumber_data *pd);
/* Off the render thread, while the current program may be computed: calls cb(pd, ud) (which registers the
 * custom words of the new program), then compiles the text into a fresh program and runs its create and init
 * passes on a state of its own. The new program waits until plumber_swap_program takes it; a failed compile
 * destroys its partial program, leaves the current one running and answers PLUMBER_NOTOK. */
int plumber_recompile_string_v2(plumber_data *pd, const char *text, void *ud, int (*cb)(plumber_data *, void *));
/* On the thread that computes, between frames: makes a program compiled by plumber_recompile_string_v2 the
 * current one. Returns the program it replaced (NULL when there was none or nothing was waiting), which the
 * caller frees off the render thread with plumber_free_program. Allocates nothing and takes no lock. */
void *plumber_swap_program(plumber_data *pd);
/* Runs the destroy pass of a program returned by plumber_swap_program and frees it. */
void plumber_free_program(void *program);
/* How many numbers a frame of the program compiled last (by plumber_parse_string or plumber_recompile_string_v2)
 * leaves on the stack; -1 when that compile failed or there was none. On the compiling thread. */
int plumber_output_count(plumber_data *pd);
/* The error of the last failed compile or init pass, naming its token; "" when there was none. */
const char *plumber_error_message(plumber_data *pd);

#ifdef __cplusplus
}
#endif

#endif
