// Tessaro Studio: the desktop program's entry point. It takes no options.
#include "tessaro/gui/app.h"

int main() { return tessaro::run_application(); }
