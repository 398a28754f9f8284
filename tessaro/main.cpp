// SPDX-License-Identifier: GPL-3.0-or-later
// Tessaro Studio: the desktop program's entry point. It takes no options;
// a photo named after it is opened ("tessaro-studio photo.jpg").
#include "tessaro/gui/app.h"

int main(int argc, char** argv) { return tessaro::run_application(argc, argv); }
