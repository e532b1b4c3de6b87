/* play.c: the points of a VORTAPIX table file in motion, in portable C (C99,
 * and C++), with every position kept in a 16-bit word as a 16-bit machine
 * would keep it. It writes frames as pictures instead of showing them, so it
 * runs anywhere; the drawing loop is the one an effect would use.
 *
 * The tables come from tables.h in this folder, which vortapix-preview
 * writes from a table file:
 *
 *     vortapix-preview effect.msc tables.h
 *     cc -std=c99 -O2 -o play play.c
 *     ./play 99        writes frame 99 as frame00099.pgm
 *     ./play 0-150     writes frames 0 to 150, one file each
 *
 * Each file is a 320x200 grey map (PGM): the points white, the rest black.
 * When tables.h has the colour tables (vortapix-preview --sets), each point
 * is drawn in its bitmap's colour instead, and each file is a colour picture
 * (PPM, frameNNNNN.ppm) in the bitmaps' palette on black.
 * Compiled with -DWRAP_AROUND it leaves out the gone test below: a wrong
 * player, whose points come back after they wrapped, for the tests to tell
 * apart.
 */
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tables.h"

#define SCREEN_WIDTH 320
#define SCREEN_HEIGHT 200
#define LAST_FRAME 99999UL /* file names have five digits */

/* The state of each point: its position in 1/128 pixel, across and down,
 * and whether it has gone for good. (One more than the count, since C has no
 * empty arrays.) */
static uint16_t column[TABLES_COUNT + 1];
static uint16_t row[TABLES_COUNT + 1];
static unsigned char gone[TABLES_COUNT + 1];
static unsigned long frame_shown; /* the frame that the state is at */

/* Each pixel: 0 for the background, else its point's colour index + 1. */
static unsigned char screen[SCREEN_HEIGHT][SCREEN_WIDTH];

#ifdef TABLES_COLOURS
#define POINT_COLOUR(k) (tables_colour[k] + 1)
#define PICTURE_MAGIC "P6"
#define PICTURE_EXTENSION "ppm"
#else
#define POINT_COLOUR(k) 16 /* bright white, as the preview draws points */
#define PICTURE_MAGIC "P5"
#define PICTURE_EXTENSION "pgm"
#endif

/* Every point back at its start: frame 0. */
static void restart(void) {
  int k;
  for (k = 0; k < TABLES_COUNT; ++k) {
    column[k] = tables_posX[k];
    row[k] = tables_posY[k];
    gone[k] = 0;
  }
  frame_shown = 0;
}

/* Adds a delta to a position as a 16-bit register does, wrapping past 65535
 * or below 0. Returns 0 when it wrapped: the point has then left the screen,
 * and since it moves in a straight line it never comes back, though the
 * wrapped number would put it back on the screen. Until then the 16-bit
 * position is exact. */
static int step(uint16_t* position, int16_t delta) {
  const uint16_t before = *position;
  *position = (uint16_t)(before + (uint16_t)delta);
#ifdef WRAP_AROUND
  return 1;
#else
  /* A sum that wrapped moved the wrong way: a positive delta gave a
   * smaller number, a negative one a larger. */
  return delta >= 0 ? *position >= before : *position < before;
#endif
}

/* Moves every point one frame on. */
static void advance(void) {
  int k;
  for (k = 0; k < TABLES_COUNT; ++k) {
    if (gone[k]) continue;
    if (!step(&column[k], tables_delX[k]) || !step(&row[k], tables_delY[k])) gone[k] = 1;
  }
  ++frame_shown;
}

/* Draws every point that is on the screen: pixel = position / 128. */
static void draw(void) {
  int k;
  memset(screen, 0, sizeof screen);
  for (k = 0; k < TABLES_COUNT; ++k) {
    const unsigned x = column[k] >> 7;
    const unsigned y = row[k] >> 7;
    if (!gone[k] && x < SCREEN_WIDTH && y < SCREEN_HEIGHT) screen[y][x] = POINT_COLOUR(k);
  }
}

/* Writes one pixel of the picture: grey, or red, green and blue. */
static void write_pixel(FILE* out, unsigned char pixel) {
#ifdef TABLES_COLOURS
  static const unsigned char black[3] = {0, 0, 0};
  fwrite(pixel ? &tables_palette[3 * (pixel - 1)] : black, 1, 3, out);
#else
  fputc(pixel ? 255 : 0, out);
#endif
}

/* Writes the screen as frameNNNNN.pgm (or .ppm); a file that could not be
 * written whole is removed. */
static int write_frame(unsigned long frame) {
  char name[32];
  FILE* out;
  int ok;
  int x, y;
  sprintf(name, "frame%05lu." PICTURE_EXTENSION, frame);
  out = fopen(name, "wb");
  if (!out) {
    perror(name);
    return 0;
  }
  fprintf(out, PICTURE_MAGIC "\n%d %d\n255\n", SCREEN_WIDTH, SCREEN_HEIGHT);
  for (y = 0; y < SCREEN_HEIGHT; ++y) {
    for (x = 0; x < SCREEN_WIDTH; ++x) write_pixel(out, screen[y][x]);
  }
  ok = !ferror(out);
  if (fclose(out) != 0) ok = 0;
  if (!ok) {
    perror(name);
    remove(name);
  }
  return ok;
}

/* Shows frame `frame`: the state moves on to it, from frame 0 if it lies
 * behind. */
static int show(unsigned long frame) {
  if (frame < frame_shown) restart();
  while (frame_shown < frame) advance();
  draw();
  return write_frame(frame);
}

/* A frame number of the command line, 0 to LAST_FRAME, at `text`; `end`
 * receives what follows it. */
static int read_frame(const char* text, char** end, unsigned long* frame) {
  if (!isdigit((unsigned char)*text)) return 0;
  *frame = strtoul(text, end, 10);
  return *frame <= LAST_FRAME;
}

int main(int argc, char** argv) {
  int i;
  if (argc < 2) {
    fprintf(stderr, "usage: play FRAME|FIRST-LAST...\n");
    return 2;
  }
  restart();
  for (i = 1; i < argc; ++i) {
    char* end;
    unsigned long first, last, frame;
    if (!read_frame(argv[i], &end, &first)) goto bad;
    last = first;
    if (*end == '-' && !read_frame(end + 1, &end, &last)) goto bad;
    if (*end != '\0' || last < first) goto bad;
    for (frame = first; frame <= last; ++frame) {
      if (!show(frame)) return 1;
    }
  }
  return 0;
bad:
  fprintf(stderr, "play: '%s' is not a frame (0 to %lu) or a range FIRST-LAST\n", argv[i],
          LAST_FRAME);
  return 2;
}
