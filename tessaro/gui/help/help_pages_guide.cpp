// SPDX-License-Identifier: GPL-3.0-or-later
// Pages of the category "Step-by-step guide".
#include "tessaro/gui/help/help_content.h"

namespace tessaro::help_pages {

const char* const GUIDE_STEP1 = R"html(
<h1>Step 1 — Load and crop your photo</h1>
<ol>
<li>Drop your photo (PNG, JPEG, BMP, TIFF, WebP, HEIC or AVIF) on the large preview, or click
<b>Open image…</b> in “1. Source image” (Ctrl+O) and choose it.</li>
<li>The photo appears on the <i>Source</i> tab inside a yellow frame, and its
outlines are traced at once.</li>
<li>Drag the sides and corners of the frame so that only your subject is left.
Everything outside is darkened and will not be printed. Zoom with the mouse wheel
for precise work.</li>
<li>When you release the frame, the outlines are traced again for the cropped
subject. <b>Reset crop</b> brings back the whole photo.</li>
</ol>
<p><b>Tip:</b> a sharp, well-lit photo with a clear subject gives the cleanest
lines. Crop tightly — every centimetre of background is printed too.</p>
<p>Next: <a href="topic:guide_step2">Step 2 — Tune line extraction</a>.</p>
)html";

const char* const GUIDE_STEP2 = R"html(
<h1>Step 2 — Tune line extraction</h1>
<p>Switch to the <i>Vector</i> tab: it shows the traced outlines as they will be
printed. Then work through “2. Outline extraction”:</p>
<ol>
<li>Pick the <a href="topic:ctrl_mode">mode</a>: <b>drawing</b> (the default)
suits most photos; <b>outline</b> gives a clean silhouette; <b>edges</b> and
<b>combined</b> give every edge, texture included.</li>
<li>In the drawing mode, move <a href="topic:ctrl_detail">detail</a> down for only
the main contours or up for every fold.</li>
<li>In the other modes the <a href="topic:ctrl_threshold">threshold</a> and the
<a href="topic:ctrl_canny">Canny</a> levels follow the photo (<b>auto</b>); untick
it to set them yourself. Tick <a href="topic:ctrl_invert">invert</a> for a light
subject on a dark ground; use <a href="topic:ctrl_blur">blur</a> for fewer, calmer
lines.</li>
<li>Raise the <a href="topic:ctrl_smallest_mark">smallest mark</a> to drop more
specks on the canvas.</li>
</ol>
<p>Each change is traced again after a short pause. The <i>Outline tone</i> slider
above the preview sets how dark the lines print. Zoom in to check details: what
you see is what is printed.</p>
<p>Next: <a href="topic:guide_step3">Step 3 — Set canvas size</a>.</p>
)html";

// Two ways lead on from here, to step 4 or straight to step 5, so the optional step can be skipped
// without a dead end. Only the height is asked for because the crop fixes the proportions: a crop
// 3 wide by 2 high, set to 60 cm high, comes out 90 cm wide. The nbsp entity keeps a number and
// its unit on one line.
const char* const GUIDE_STEP3 = R"html(
<h1>Step 3 — Set canvas size</h1>
<ol>
<li>In “3. A4 paneling”, type the <a href="topic:ctrl_height">height</a> your subject
should have on the canvas. The width follows from your crop.</li>
<li>Open the <i>A4 grid</i> tab: it shows the sheets laid over the outlines, with
dashed lines where they overlap.</li>
<li>Try <b>portrait</b> and <b>landscape</b> <a href="topic:ctrl_orientation">orientation</a>;
the summary under the controls tells you how many sheets each needs.</li>
<li>Keep an <a href="topic:ctrl_overlap">overlap</a> of 10–20&nbsp;mm and a
<a href="topic:ctrl_margin">margin</a> your printer can manage.</li>
<li>If you like to transfer square by square, switch on the
<a href="topic:ctrl_grid">reference grid</a>.</li>
</ol>
<p>Next: <a href="topic:guide_step4">Step 4 — (Optional) Extract tints</a>, or go
straight to <a href="topic:guide_step5">Step 5 — Export the PDF</a>.</p>
)html";

const char* const GUIDE_STEP4 = R"html(
<h1>Step 4 — (Optional) Extract tints</h1>
<ol>
<li>Tick <a href="topic:ctrl_colour_enable">extract tints</a> in “4. Tints &amp;
acrylics”.</li>
<li>Start with <b>8</b> <a href="topic:ctrl_n_colors">tints</a>. Look at the
<i>Tints</i> tab: the posterised picture on the left, one swatch per tint on the
right with its closest tube, ΔE and mix recipe.</li>
<li>Too blotchy? Raise the <a href="topic:ctrl_min_area">smallest region</a>.
Too flat? Add tints. A colour that must not be lost (an eye, a flower)?
<a href="topic:ctrl_pinned">Pin it</a>. The <i>Zones</i> tab shows the zone
lines and numbers the sheets will print.</li>
<li>Choose the <a href="topic:ctrl_palette">palette</a> closest to the tubes you own,
and adjust it to your own tubes with <b>Edit…</b>
(<a href="topic:ctrl_palette_edit">palette editor</a>).</li>
<li>Decide whether to allow <a href="topic:ctrl_allow_mix">mixes</a>, and tick what
the PDF should carry: region numbers, the legend, the colour preview page.</li>
</ol>
<p>The <i>Zones</i> tab shows the boundaries between tints as they will print.</p>
<p>Next: <a href="topic:guide_step5">Step 5 — Export the PDF</a>.</p>
)html";

// The order of the lists is information for the reader and has to follow the exporter if that
// changes: with 2 rows of 3 sheets, the fourth page is row 2, column 1. The second item applies
// only when tints are switched on, since step 4 may have been skipped.
const char* const GUIDE_STEP5 = R"html(
<h1>Step 5 — Export the PDF</h1>
<p>Click <a href="topic:ctrl_export">Export multi-page PDF…</a> in “5. Export” and
choose where to save. The status bar shows the progress. The PDF contains:</p>
<ul>
<li>all A4 sheets in reading order (row by row from the top left), each with its
part of the outlines at real size, corner crosses, dashed overlap guides and a
footer giving its row and column;</li>
<li>with tints: the boundaries between tints and the numbered regions on the
sheets, then the <a href="topic:ctrl_pdf_preview">colour preview page</a> and the
<a href="topic:ctrl_pdf_legend">legend pages</a>.</li>
</ul>
<p>If you want the lines in a drawing program, also use
<a href="topic:ctrl_save_svg">Save vector SVG…</a>.</p>
<p>Next: <a href="topic:guide_step6">Step 6 — Print, tape, trace, paint</a>.</p>
)html";

// The chain of pages ends here, so there is no link onwards. The scale warning matters because a
// print fitted at 95 % turns a 60 cm subject into 57 cm while the sheets still join neatly, which
// hides the error. Starting at number 1 relies on regions being numbered from the darkest tint, so
// the numbering and this sentence must change together.
const char* const GUIDE_STEP6 = R"html(
<h1>Step 6 — Print, tape, trace, paint</h1>
<ol>
<li><b>Print at 100&nbsp;% scale</b> (“actual size”) — never “fit to page”, or the
subject will not have the size you chose. Use the same orientation as in the
program.</li>
<li>Lay the sheets out in order: the footer of each names its row and column.</li>
<li>Trim the blank margin on one side of each join, lay it over its neighbour so
the drawings line up on the dashed overlap guide, and tape from the back.</li>
<li>Fix the assembled drawing to the canvas. Slide carbon or graphite paper
underneath — or rub soft pencil on the back — and <b>trace the outlines</b> with a
ballpoint pen.</li>
<li><b>Paint by the legend</b>: follow the numbers from 1 upwards, darkest tint
first, largest patches first, keeping the colour preview page beside you.</li>
</ol>
)html";

}  // namespace tessaro::help_pages
