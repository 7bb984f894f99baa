// Whole movies used by the program tests, the benchmarks and the screenshot.
#pragma once

#include <QByteArray>

namespace fixture {

// A 200 x 200 animated face at 12 frames a second: a radial-gradient head
// fading in, two blinking eye sprites and a morphing mouth, 12 frames, with
// stop() on the last.
// `scripted` adds a script action (a function definition) that only the
// fallback player runs.
QByteArray demoEmoticon(bool compressed = true, bool scripted = false);
// `frames` frames at `fps` with a stop() on frame `stopAt` (1-based; 0 for none).
QByteArray countingMovie(int frames, double fps, int stopAt = 0);
// A movie declaring ActionScript 3.
QByteArray as3Movie();

}  // namespace fixture
