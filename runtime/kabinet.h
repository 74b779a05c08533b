// Everything a program of the suite calls.
#pragma once

#include "runtime/array.h"
#include "runtime/clock.h"
#include "runtime/console.h"
#include "runtime/draw.h"
#include "runtime/errors.h"
#include "runtime/fields.h"
#include "runtime/files.h"
#include "runtime/graphics.h"
#include "runtime/launch.h"
#include "runtime/mouse.h"
#include "runtime/numbers.h"
#include "runtime/program.h"
#include "runtime/text.h"
#include "runtime/title_font.h"
