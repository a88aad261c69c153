/* The thinking-engine library's contract: three C functions.
 *
 * Any shared library that exports these three symbols can stand in for the
 * engine: put it beside tavikorun as libsikou.so.
 *
 * The game record holds 2 bytes per ply from the start position: the
 * destination square (1..81, +100 for a promoting board move), then the source
 * square (1..81) or 100 + kind (101..107) for a drop; a 0 byte follows the last ply.
 * Squares are file + 9 * (rank - 1).
 *
 * The functions may be called from several threads: the library takes the
 * calls one at a time, a second caller waiting until the first call returns. */
#ifndef TAVIKORUN_SIKOU_H
#define TAVIKORUN_SIKOU_H

#ifdef __cplusplus
extern "C" {
#endif

/* Called once at start-up with the address of an int set to 0; the result is ignored. */
int sikou_ini(int* ini_value);

/* Called once per engine turn. ply: plies played so far (the engine moves for
 * side ply & 1, 0 sente); game_record: the plies so far and the 0 terminator;
 * engine_state: the same int on every call, 0 at start. Returns above 0 with
 * the move in *from, *to, *promote, or 0 to resign; also 0 when the record is
 * no legal game of `ply` plies, as when its terminator comes sooner (nothing
 * past the terminator is read). */
int sikou(int ply, const unsigned char* game_record, int* engine_state, int* from, int* to,
          int* promote);

/* Called once after the game has ended; the result is ignored. */
int sikou_end(void);

#ifdef __cplusplus
}
#endif

#endif
