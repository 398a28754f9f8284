// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in help: every topic's title, category and page, and the order
// of the help window's tree. Pages are HTML fragments in the rich-text
// subset QTextBrowser shows; a link "topic:<id>" leads to another topic.
// Plain constant data; safe on any thread once main() has begun.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tessaro {

struct HelpTopic {
  std::string title;     // shown in the tree and in the info icons' tooltips
  std::string category;  // the SIDEBAR category holding the topic
  std::string html;      // the page, beginning with its <h1> title
};

struct HelpCategory {
  std::string title;
  std::vector<std::string> topic_ids;  // in tree order
};

// Topic id -> topic. The ids are stable: info icons link to them.
extern const std::map<std::string, HelpTopic> TOPICS;
// The tree: categories in order, each with its topics in order.
extern const std::vector<HelpCategory> SIDEBAR;

// The style element prepended to every page.
extern const char* const HELP_PAGE_STYLE;

// The pages, one constant per topic, in help_pages_*.cpp.
namespace help_pages {
extern const char* const OVERVIEW;
extern const char* const LINES_VS_COLOUR;
extern const char* const A4_TILING;
extern const char* const COLOR_MATCHING;
extern const char* const PAINTING_ORDER;
extern const char* const LIGHT_SHEETS;

extern const char* const CTRL_SOURCE;
extern const char* const CTRL_MODE;
extern const char* const CTRL_DETAIL;
extern const char* const CTRL_SMALLEST_MARK;
extern const char* const CTRL_THRESHOLD;
extern const char* const CTRL_SOLID_OUTLINE;
extern const char* const CTRL_BLUR;
extern const char* const CTRL_CANNY;
extern const char* const CTRL_INVERT;
extern const char* const CTRL_POTRACE;
extern const char* const CTRL_AUTORUN;
extern const char* const CTRL_UNITS;
extern const char* const CTRL_HEIGHT;
extern const char* const CTRL_ORIENTATION;
extern const char* const CTRL_MARGIN;
extern const char* const CTRL_OVERLAP;
extern const char* const CTRL_MARKS;
extern const char* const CTRL_GRID;
extern const char* const CTRL_OUTLINE_GREY;
extern const char* const CTRL_COLOUR_ENABLE;
extern const char* const CTRL_N_COLORS;
extern const char* const CTRL_MIN_AREA;
extern const char* const CTRL_PALETTE;
extern const char* const CTRL_PALETTE_EDIT;
extern const char* const CTRL_ALLOW_MIX;
extern const char* const CTRL_MIXING;
extern const char* const CTRL_PDF_NUMBERS;
extern const char* const CTRL_PDF_LEGEND;
extern const char* const CTRL_PDF_PREVIEW;
extern const char* const CTRL_ZONE_OUTLINES;
extern const char* const CTRL_PINNED;
extern const char* const CTRL_EXPORT;
extern const char* const CTRL_SAVE_SVG;
extern const char* const CTRL_SETTINGS;

extern const char* const GUIDE_STEP1;
extern const char* const GUIDE_STEP2;
extern const char* const GUIDE_STEP3;
extern const char* const GUIDE_STEP4;
extern const char* const GUIDE_STEP5;
extern const char* const GUIDE_STEP6;

extern const char* const ABOUT;
extern const char* const CONTACT_SUPPORT;
extern const char* const LICENSE;
extern const char* const PRIVACY;
extern const char* const DISCLAIMER;
extern const char* const THIRD_PARTY;
extern const char* const TRADEMARKS;
}  // namespace help_pages

}  // namespace tessaro
