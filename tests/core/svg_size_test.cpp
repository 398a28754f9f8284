// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/svg_size.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

TEST(SvgSizeTest, RootSizeBecomesTheCanvasSizeInMillimetres) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      // potrace's header: only the two attributes change, the view box stays.
      {"<?xml version=\"1.0\"?>\n<svg version=\"1.0\" xmlns=\"http://www.w3.org/2000/svg\"\n "
       "width=\"903.000000pt\" height=\"564.000000pt\" viewBox=\"0 0 903.000000 564.000000\">\n"
       "<path stroke-width=\"2\" d=\"M0 0\"/></svg>",
       "<?xml version=\"1.0\"?>\n<svg version=\"1.0\" xmlns=\"http://www.w3.org/2000/svg\"\n "
       "width=\"1275.000mm\" height=\"1700.500mm\" viewBox=\"0 0 903.000000 564.000000\">\n"
       "<path stroke-width=\"2\" d=\"M0 0\"/></svg>"},
      // Missing attributes are added; a look-alike name is left alone.
      {"<svg viewBox='0 0 4 2' data-width='9'><g/></svg>",
       "<svg height=\"1700.500mm\" width=\"1275.000mm\" viewBox='0 0 4 2' "
       "data-width='9'><g/></svg>"},
      // Single quotes and blanks around "=".
      {"<svg width = '10' height='20'></svg>",
       "<svg width = '1275.000mm' height='1700.500mm'></svg>"},
      // No svg element (an <svgfoo> is none): unchanged.
      {"<svgfoo width=\"1\"/>", "<svgfoo width=\"1\"/>"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(svg_with_size_mm(c.in, 1275.0, 1700.5), c.out) << c.in;
}

}  // namespace
}  // namespace tessaro
