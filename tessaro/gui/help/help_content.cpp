// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/help/help_content.h"

#include "tessaro/core/settings.h"

namespace tessaro {

namespace {

// Both tables use these four names, so a category is spelled once. Each use copies the text into a
// std::string, so a topic's category matches a sidebar title by content. Being pointers to
// literals, they need no run-time initialisation and are ready when TOPICS is built.
const char* const CONCEPTS = "Concepts";
const char* const CONTROLS = "Controls";
// The titles in this category carry their step number, as do the ids. Inserting a step therefore
// means renumbering the later titles and checking links that name an id, such as the one from
// OVERVIEW to guide_step1.
const char* const GUIDE = "Step-by-step guide";
// The ampersand is plain here and in the topic titles, while the pages write it as &amp; because
// they are HTML. Escape the title if it is ever placed inside markup.
const char* const ABOUT_LEGAL = "About & Legal";

}  // namespace

// The page constants are constant-initialised, so building the table from
// them during dynamic initialisation is safe whatever the order of files;
// so is the settings reference, printed from the constant table of settings.
const std::map<std::string, HelpTopic> TOPICS = {
    {"overview", {"What is Tessaro Studio?", CONCEPTS, help_pages::OVERVIEW}},
    {"lines_vs_colour",
     {"Outlines vs. colour map \u2014 what gets printed?", CONCEPTS, help_pages::LINES_VS_COLOUR}},
    {"a4_tiling", {"Why A4 tiling? Sizing for big canvases", CONCEPTS, help_pages::A4_TILING}},
    {"color_matching", {"How colour matching works", CONCEPTS, help_pages::COLOR_MATCHING}},
    {"painting_order", {"Region numbering & painting order", CONCEPTS, help_pages::PAINTING_ORDER}},
    {"light_sheets", {"Keeping sheets light", CONCEPTS, help_pages::LIGHT_SHEETS}},

    {"ctrl_source", {"Source image & crop", CONTROLS, help_pages::CTRL_SOURCE}},
    {"ctrl_mode",
     {"Extraction mode (drawing / outline / edges / combined)", CONTROLS, help_pages::CTRL_MODE}},
    {"ctrl_detail", {"Detail (drawing mode)", CONTROLS, help_pages::CTRL_DETAIL}},
    {"ctrl_smallest_mark", {"Smallest mark", CONTROLS, help_pages::CTRL_SMALLEST_MARK}},
    {"ctrl_threshold", {"Threshold", CONTROLS, help_pages::CTRL_THRESHOLD}},
    {"ctrl_blur", {"Blur", CONTROLS, help_pages::CTRL_BLUR}},
    {"ctrl_canny", {"Faint and strong edges (Canny)", CONTROLS, help_pages::CTRL_CANNY}},
    {"ctrl_invert",
     {"Invert (light subject on dark background)", CONTROLS, help_pages::CTRL_INVERT}},
    {"ctrl_potrace",
     {"Tracing: specks, corners, curves (potrace)", CONTROLS, help_pages::CTRL_POTRACE}},
    {"ctrl_solid_outline", {"Solid areas as outlines", CONTROLS, help_pages::CTRL_SOLID_OUTLINE}},
    {"ctrl_autorun", {"Auto-reprocess", CONTROLS, help_pages::CTRL_AUTORUN}},
    {"ctrl_units", {"Measurement units (mm / inch)", CONTROLS, help_pages::CTRL_UNITS}},
    {"ctrl_height", {"Subject height (canvas size)", CONTROLS, help_pages::CTRL_HEIGHT}},
    {"ctrl_orientation", {"A4 orientation", CONTROLS, help_pages::CTRL_ORIENTATION}},
    {"ctrl_margin", {"Printer margin", CONTROLS, help_pages::CTRL_MARGIN}},
    {"ctrl_overlap", {"Sheet overlap", CONTROLS, help_pages::CTRL_OVERLAP}},
    {"ctrl_marks", {"Registration marks & overlap guides", CONTROLS, help_pages::CTRL_MARKS}},
    {"ctrl_grid", {"Reference grid (transfer aid)", CONTROLS, help_pages::CTRL_GRID}},
    {"ctrl_outline_grey", {"Outline tone", CONTROLS, help_pages::CTRL_OUTLINE_GREY}},
    {"ctrl_colour_enable",
     {"Extract tints (colour by number)", CONTROLS, help_pages::CTRL_COLOUR_ENABLE}},
    {"ctrl_n_colors", {"Number of tints", CONTROLS, help_pages::CTRL_N_COLORS}},
    {"ctrl_min_area", {"Smallest patch and smallest region", CONTROLS, help_pages::CTRL_MIN_AREA}},
    {"ctrl_palette", {"Acrylic palette", CONTROLS, help_pages::CTRL_PALETTE}},
    {"ctrl_palette_edit", {"Palette editor", CONTROLS, help_pages::CTRL_PALETTE_EDIT}},
    {"ctrl_allow_mix", {"Propose 2-tube mixes", CONTROLS, help_pages::CTRL_ALLOW_MIX}},
    {"ctrl_mixing", {"Mixing: paint or screen", CONTROLS, help_pages::CTRL_MIXING}},
    {"ctrl_pdf_numbers", {"Region numbers on PDF", CONTROLS, help_pages::CTRL_PDF_NUMBERS}},
    {"ctrl_pdf_legend", {"Legend page", CONTROLS, help_pages::CTRL_PDF_LEGEND}},
    {"ctrl_pdf_preview", {"Colour preview page", CONTROLS, help_pages::CTRL_PDF_PREVIEW}},
    {"ctrl_pinned", {"Pinned colours", CONTROLS, help_pages::CTRL_PINNED}},
    {"ctrl_zone_outlines", {"Outlines on colour sheets", CONTROLS, help_pages::CTRL_ZONE_OUTLINES}},
    {"ctrl_export", {"Export multi-page PDF", CONTROLS, help_pages::CTRL_EXPORT}},
    {"ctrl_save_svg", {"Save SVG", CONTROLS, help_pages::CTRL_SAVE_SVG}},
    {"ctrl_settings",
     {"Save / load settings", CONTROLS,
      std::string(help_pages::CTRL_SETTINGS) + "<h2>Every key of a settings file</h2>" +
          settings_reference_html()}},

    {"guide_step1", {"Step 1 \u2014 Load and crop your photo", GUIDE, help_pages::GUIDE_STEP1}},
    {"guide_step2", {"Step 2 \u2014 Tune line extraction", GUIDE, help_pages::GUIDE_STEP2}},
    {"guide_step3", {"Step 3 \u2014 Set canvas size", GUIDE, help_pages::GUIDE_STEP3}},
    {"guide_step4", {"Step 4 \u2014 (Optional) Extract tints", GUIDE, help_pages::GUIDE_STEP4}},
    {"guide_step5", {"Step 5 \u2014 Export the PDF", GUIDE, help_pages::GUIDE_STEP5}},
    {"guide_step6", {"Step 6 \u2014 Print, tape, trace, paint", GUIDE, help_pages::GUIDE_STEP6}},

    {"about", {"About Tessaro Studio", ABOUT_LEGAL, help_pages::ABOUT}},
    {"contact_support", {"Contact & Support", ABOUT_LEGAL, help_pages::CONTACT_SUPPORT}},
    {"license", {"License & Terms of Use (EULA)", ABOUT_LEGAL, help_pages::LICENSE}},
    {"privacy", {"Privacy Notice", ABOUT_LEGAL, help_pages::PRIVACY}},
    {"disclaimer", {"Disclaimer & Limitation of Liability", ABOUT_LEGAL, help_pages::DISCLAIMER}},
    {"third_party", {"Third-party software credits", ABOUT_LEGAL, help_pages::THIRD_PARTY}},
    {"trademarks", {"Trademark notices", ABOUT_LEGAL, help_pages::TRADEMARKS}},
};

const std::vector<HelpCategory> SIDEBAR = {
    {CONCEPTS,
     {"overview", "lines_vs_colour", "a4_tiling", "color_matching", "painting_order",
      "light_sheets"}},
    {CONTROLS,
     {"ctrl_source",        "ctrl_mode",          "ctrl_detail",       "ctrl_threshold",
      "ctrl_blur",          "ctrl_canny",         "ctrl_invert",       "ctrl_potrace",
      "ctrl_smallest_mark", "ctrl_solid_outline", "ctrl_autorun",      "ctrl_units",
      "ctrl_height",        "ctrl_orientation",   "ctrl_margin",       "ctrl_overlap",
      "ctrl_marks",         "ctrl_grid",          "ctrl_outline_grey", "ctrl_colour_enable",
      "ctrl_n_colors",      "ctrl_min_area",      "ctrl_palette",      "ctrl_palette_edit",
      "ctrl_allow_mix",     "ctrl_mixing",        "ctrl_pdf_numbers",  "ctrl_pdf_legend",
      "ctrl_pdf_preview",   "ctrl_zone_outlines", "ctrl_pinned",       "ctrl_export",
      "ctrl_save_svg",      "ctrl_settings"}},
    {GUIDE,
     {"guide_step1", "guide_step2", "guide_step3", "guide_step4", "guide_step5", "guide_step6"}},
    {ABOUT_LEGAL,
     {"about", "contact_support", "license", "privacy", "disclaimer", "third_party", "trademarks"}},
};

// The literals join into one string without line breaks, which is why the continuation pieces
// start with a space. Text and background colours are both set, so changing one alone can cost
// legibility. Headings, paragraphs, list items and code have their own font sizes and do not
// follow a change to the body size.
const char* const HELP_PAGE_STYLE =
    "<style>"
    "body { font-family: -apple-system, 'Segoe UI', Helvetica, Arial, sans-serif; font-size: 13px;"
    " color: #222222; line-height: 1.5; background-color: #f3f3f3; }"
    " h1 { font-size: 20px; margin: 0 0 12px 0; color: #1a3a6e; }"
    " h2 { font-size: 15px; margin: 18px 0 6px 0; color: #2a5599; }"
    " p, li { font-size: 13px; color: #222222; }"
    " ul, ol { margin: 6px 0 10px 22px; }"
    " li { margin-bottom: 4px; }"
    " b, strong { color: #111111; }"
    " i, em { color: #444444; }"
    " code { background: #e2e2e2; padding: 1px 4px; border-radius: 3px;"
    " font-family: 'SF Mono', Menlo, Consolas, monospace; font-size: 12px; color: #222222; }"
    " a { color: #2a5599; }"
    "</style>";

}  // namespace tessaro
