// SPDX-License-Identifier: GPL-3.0-or-later
// Pages of the category "Concepts".
#include "tessaro/gui/help/help_content.h"

namespace tessaro::help_pages {

// The raw string ends only at the closing parenthesis followed by html and a quote, so ordinary
// quotes and parentheses in the text need no escaping. The six steps here are not numbered like
// the guide topics: loading and cropping are steps 1 and 2 here but share guide_step1, so tuning
// the lines is step 3 here and guide_step2 there. The quoted group captions, such as "3. A4
// paneling", recur on the control pages and have to follow the window.
const char* const OVERVIEW = R"html(
<h1>What is Tessaro Studio?</h1>
<p>Tessaro Studio turns a photograph into a <b>painting guide for a large canvas</b>.
It traces clean outlines of your subject, prints them at the real size of your
canvas over as many A4 sheets as it takes, and — if you want — adds a
colour-by-number layer: the photo reduced to a handful of tints, every patch
numbered in the order you paint it, and each tint matched to an acrylic tube or a
simple mix.</p>

<h2>The workflow in six steps</h2>
<ol>
<li><b>Load a photo</b> — drop a PNG, JPEG, BMP, TIFF, WebP, HEIC or AVIF file on any
preview, or use <b>Open image…</b> (Ctrl+O).</li>
<li><b>Crop</b> — drag the yellow frame on the <i>Source</i> tab so only your
subject is left.</li>
<li><b>Tune the line extraction</b> — watch the <i>Vector</i> tab while you
change the controls of “2. Outline extraction”.</li>
<li><b>Size the subject for your canvas</b> — its height in centimetres,
sheet orientation, margin and overlap, in “3. A4 paneling”.</li>
<li><b>Optionally extract tints and match paints</b> — in “4. Tints
&amp; acrylics”.</li>
<li><b>Export the A4 PDF</b>, print it at 100&nbsp;%, tape the sheets together
and trace the subject onto your canvas.</li>
</ol>
<p>Everything is recomputed in the background after each change, so the previews
always show what will be printed. The <a href="topic:guide_step1">step-by-step
guide</a> walks through each step in detail; the small blue <b>i</b> beside every
control opens its own page here.</p>
<h2>Menus and keys</h2>
<p>The <b>File</b> menu opens a photo (Ctrl+O) or one of the last ten
(<b>Open Recent</b>), exports the PDF (Ctrl+E), saves the SVG, saves (Ctrl+S) and
loads settings, and quits (Ctrl+Q). <b>View</b> zooms the preview shown in and
out (Ctrl++ and Ctrl+-) and fits it to the window (Ctrl+0); <b>Help</b> opens
this window (F1). Tab moves through every control, the <b>i</b> icons included:
Enter or Space on one opens its page. Ctrl+Tab turns the preview tabs.</p>
<p>Tessaro Studio remembers what you set up: the units, the lengths and the
palette, its window, and the photo you had open with its crop, which it opens
again at the next start (untick <b>File → Reopen the last photo at start</b> to
begin empty).</p>
<p>The same guide can be made without the window by <code>tessaro-cli</code>, the
command-line program that comes with Tessaro Studio (see
<a href="topic:ctrl_settings">Save / load settings</a>).</p>
)html";

const char* const LINES_VS_COLOUR = R"html(
<h1>Outlines vs. colour map — what gets printed?</h1>
<p>An exported PDF can hold up to three layers. You choose the last two.</p>
<h2>1. Outlines (always)</h2>
<p>The traced vector lines of your subject, printed at 300 dots per inch on every
sheet, in the grey you set with the <i>Outline tone</i> slider of the
<i>Vector</i> tab. Black is easiest to trace; a light grey disappears under thin
paint.</p>
<h2>2. Numbered regions (when tints are extracted)</h2>
<p>With “extract tints” switched on, the sheets also show the
boundaries between the tints (in the grey of the <i>Zones</i> tab's slider) and,
when “region numbers on PDF” is ticked, a small numbered circle in
every patch. <b>Number 1 is painted first</b>: the numbers follow the
<a href="topic:painting_order">painting order</a>, darkest tint first.</p>
<h2>3. Legend and colour preview pages</h2>
<p>After the sheets the PDF can end with a <b>colour preview page</b> (the whole
subject in its tints, scaled down to one page) and <b>legend pages</b> listing
every tint with its closest tube, mix recipe and region numbers.</p>
<p>Without tints you get the outlines alone — often all you need if you
paint from the photo.</p>
)html";

// The 1.7 m example equals the initial 170 cm of CTRL_HEIGHT. By the definitions on these pages,
// an upright A4 sheet with a 5 mm margin prints 287 mm of height, and with a 12 mm overlap each
// further row adds 275 mm. Six rows reach 1662 mm, so a 1700 mm subject takes seven. The paper
// link leads to ctrl_orientation because paper has no topic of its own.
const char* const A4_TILING = R"html(
<h1>Why A4 tiling? Sizing for big canvases</h1>
<p>A home printer prints A4. To transfer a subject 1.7&nbsp;m high onto a canvas
at its real size, Tessaro Studio cuts the drawing into a grid of A4 sheets that
you print at 100&nbsp;% and tape together edge to edge. Printers loaded with US
Letter or A3 paper get sheets of that size instead: choose the
<a href="topic:ctrl_orientation">paper</a> beside the orientation.</p>
<h2>Registration marks and overlap</h2>
<ul>
<li>Every sheet leaves a <b>printer margin</b> blank, because most printers cannot
print to the edge.</li>
<li>Neighbouring sheets <b>overlap</b>: the strip along a shared edge is printed
on both. A dashed line marks where the neighbour's part begins, so you can lay
one sheet over the other and line up the drawing.</li>
<li>Small crosses at the corners of the printed area help you align and trim.</li>
</ul>
<h2>Choosing the size</h2>
<ul>
<li><b>Height</b>: the height of the subject on the canvas in centimetres; the
width follows from your crop's proportions.</li>
<li><b>Orientation</b>: try both — the layout summary under the controls
tells you how many sheets each needs, and the <i>A4 grid</i> tab shows them.</li>
<li><b>Overlap</b>: 10–20&nbsp;mm is comfortable. Less saves paper but
makes alignment fiddly; more wastes paper.</li>
</ul>
)html";

const char* const COLOR_MATCHING = R"html(
<h1>How colour matching works</h1>
<ol>
<li><b>Clustering.</b> The cropped photo is reduced to the number of tints you
ask for with k-means clustering in the CIE L*a*b* colour space, where distances
follow how different colours look to the eye.</li>
<li><b>Absorbing tiny regions.</b> Patches smaller than the minimum region area
are handed to the tint around them, so you are not asked to paint specks.</li>
<li><b>Matching to your palette.</b> Every tint is compared with every tube of
the chosen palette; the tube with the smallest colour difference, <b>ΔE</b>,
is its closest tube.</li>
<li><b>Mixes (optional).</b> When allowed, the program also looks for a mix of two
tubes, and optionally two tubes plus white, black or grey, that comes clearly
closer than any single tube, and gives the proportions. With the
<a href="topic:ctrl_mixing">paint</a> mixing (the default) the tubes mix as
pigments do and the recipe comes in whole parts; with the screen mixing
their colours are averaged as light mixes.</li>
</ol>
<h2>Reading ΔE</h2>
<ul>
<li>under 2: almost identical;</li>
<li>under 5: a good match;</li>
<li>above 10: clearly different — consider a mix, another palette, or your
own tubes in the palette editor.</li>
</ul>
<p>Tube colours are approximations of real paint; always test a swatch.</p>
)html";

// Lightness is the first sort key and patch size only the second. With dark patches of 900 and
// 4000 pixels and a light one of 10000, the dark 4000 becomes number 1, the dark 900 number 2 and
// the light 10000 number 3, although it is the largest. LINES_VS_COLOUR, CTRL_PDF_NUMBERS and
// CTRL_PDF_LEGEND rely on the same rule.
const char* const PAINTING_ORDER = R"html(
<h1>Region numbering &amp; painting order</h1>
<p>Every numbered patch on the sheets carries its place in the painting order:</p>
<ul>
<li><b>Tints from darkest to lightest</b>, by their lightness L*;</li>
<li><b>inside one tint, from the largest patch to the smallest.</b></li>
</ul>
<p>So number 1 is the largest patch of the darkest tint, and the highest number
is the smallest patch of the lightest one.</p>
<h2>Why dark first?</h2>
<p>Acrylics dry fast and cover well. Laying in the darks first gives the
structure of the picture; lighter tints then go on top and cleanly cut back into
the edges, which is easier than covering a light area with a dark one. Big areas
first let you block in the canvas quickly before the detail work.</p>
<p>The <a href="topic:ctrl_pdf_legend">legend pages</a> list the tints in the same
order, each with the numbers of its patches, so you can work through them from
top to bottom.</p>
)html";

const char* const LIGHT_SHEETS = R"html(
<h1>Keeping sheets light</h1>
<p>The sheets are for tracing: a sheet that prints mostly black can't be traced
and empties a cartridge. After every trace the status line tells you when more
than 35&nbsp;% of the subject would print as ink, for example
<code>62 % of the subject prints as ink: try the "edges" mode, a lighter outline
tone or solid areas as outlines</code>, and when less than 0.5&nbsp;% would, so
that the sheets would come out almost blank. The export goes ahead either way.</p>
<p>Three ways to keep sheets light:</p>
<ol>
<li><b><a href="topic:ctrl_solid_outline">Solid areas as outlines</a></b> (on at
0.6&nbsp;mm at first): dark areas print as a band along their edges, the lines stay
as they are.</li>
<li><b>The <a href="topic:ctrl_mode">edges</a> mode</b>: only the contours where
the brightness changes become ink; nothing is filled in.</li>
<li><b>A lighter <a href="topic:ctrl_outline_grey">outline tone</a></b>: every
line and area prints in grey instead of black.</li>
</ol>
<p>One sheet of a dark photo, solid (left) and with solid areas as outlines
(right):</p>
<p><img src="light-sheets.png" width="560"></p>
<p>An almost blank guide needs the opposite: in the drawing mode more
<a href="topic:ctrl_detail">detail</a>; otherwise a higher
<a href="topic:ctrl_threshold">threshold</a> or <b>auto</b>, the edges mode, or
<a href="topic:ctrl_invert">invert</a> for a light subject on a dark ground.</p>
)html";

}  // namespace tessaro::help_pages
