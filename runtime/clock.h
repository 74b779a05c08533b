// The time of day and the random generator.
#pragma once

#include "runtime/text.h"

namespace kabinet {

double timer();               // seconds since midnight, to the tick
void randomize(double seed);  // the generator takes the 32 bits of the seed as a single-precision real
double rnd();                 // the next value, 0 to just below 1
Text date_text();             // MM-DD-YYYY
Text time_text();             // HH:MM:SS, rounded to the nearest second

}  // namespace kabinet
