// SPDX-License-Identifier: GPL-3.0-or-later
// Pages of the category "Controls", one per control or group of controls.
#include "tessaro/gui/help/help_content.h"

namespace tessaro::help_pages {

const char* const CTRL_SOURCE = R"html(
<h1>Source image &amp; crop</h1>
<h2>Loading a photo</h2>
<p>Drop a photo file on any of the previews, or click <b>Open image…</b> in
“1. Source image” (or press <b>Ctrl+O</b>) and choose it. PNG, JPEG, BMP, TIFF,
WebP, HEIC (HEIF, as iPhones save their photos) and AVIF files can be opened; a
file of another kind is refused with a note in the status line. The file name
and the photo's size in pixels appear above the crop row, and the outlines are
traced at once.</p>
<p>A photo saved with a colour profile (Adobe RGB from a camera, Display P3 from
a phone) is shown and painted in its own colours: the program converts it to
ordinary screen colours (sRGB) as it loads. If the profile is damaged the status
bar says so, and the colours are read as they are stored.</p>
<h2>Cropping</h2>
<p>The <i>Source</i> tab shows the photo with a yellow frame. Drag any of its
<b>sides or corners</b> to keep only your subject: everything outside the frame is
darkened and left out of the outlines, the tints, the size and the PDF. The small
squares mark the corners and the middles of the sides, but a side can be grabbed
anywhere along its length. Drag inside a frame smaller than the photo to move
the whole frame, its size kept. Scroll the mouse wheel to zoom (View menu: zoom
in and out, <b>Fit to Window</b> with Ctrl+0) and drag outside the frame to move
around; the handles stay the same size on screen at any zoom.</p>
<p>The label beside the button shows the crop in pixels, for example
<code>crop: 640×480 px @ (12,40)</code>. The outlines are traced again when you
release the frame. <b>Reset crop</b> brings back the whole photo.</p>
<p>The crop belongs to the photo in hand: it is not stored in the settings and
starts as the whole image for every new photo. When you close the window, the
photo and its crop are remembered, and the next start opens them again, so
reprinting one sheet later needs no new cropping; untick <b>File → Reopen the
last photo at start</b> to open an empty window instead. <b>File → Open
Recent</b> lists the last ten photos; <code>tessaro-studio photo.jpg</code>, or
"Open with" in a file manager, opens that photo.</p>
)html";

const char* const CTRL_MODE = R"html(
<h1>Extraction mode (drawing / outline / edges / combined)</h1>
<p>How the photo becomes the lines you trace. The same photo in each mode:</p>
<p><img src="mode-photo.jpg" width="160"> <img src="mode-drawing.png" width="160">
<img src="mode-outline.png" width="160"><br>
<img src="mode-edges.png" width="160"> <img src="mode-combined.png" width="160"></p>
<p>Top: the photo, <b>drawing</b>, <b>outline</b>; bottom: <b>edges</b>,
<b>combined</b> (the sheets' lines of a 60&nbsp;cm portrait).</p>
<ul>
<li><b>drawing</b> (the default) — line art as you would sketch the subject
yourself: the contours of its shapes, features and main folds, as long, calm lines
that follow the edges of the photo. Texture, grain and noise are left out, and a
pale or a dim photo draws as well as a bright one. Choose how much it shows with
<a href="topic:ctrl_detail">detail</a>. The best start for almost any photo.</li>
<li><b>outline</b> — a silhouette: every pixel darker than the
<a href="topic:ctrl_threshold">threshold</a> becomes ink. Best for a subject that
stands out clearly from a plain background, such as a dark figure on a light
wall.</li>
<li><b>edges</b> — the contours found by edge detection (the two
<a href="topic:ctrl_canny">Canny</a> levels): lines wherever brightness changes
sharply, inside the subject as well as around it, texture included.</li>
<li><b>combined</b> — outline and edges together: the silhouette filled in, plus
the inner edges.</li>
</ul>
<p>In every mode, marks too small to paint are dropped at the printed size (see
<a href="topic:ctrl_smallest_mark">smallest mark</a>). Controls that do not take
part in the chosen mode are greyed out. A settings file saved with another mode
keeps it.</p>
)html";

const char* const CTRL_DETAIL = R"html(
<h1>Detail (drawing mode)</h1>
<p>How much the <b>drawing</b> mode draws, from 1 to 10; the default is 5.</p>
<ul>
<li><b>Low</b> (1–3): only the main contours — the outline of a figure, the
horizon, the big shapes. A calm guide for a large, loose painting.</li>
<li><b>Middle</b> (4–6): the shapes and their features — eyes, mouth, the edges of
leaves and clothes.</li>
<li><b>High</b> (7–10): every fold and faint edge, for a detailed painting.</li>
</ul>
<p>Detail sets both the size of the features the lines follow and how faint an
edge may be and still be drawn, whatever the photo's resolution. When a photo (or
a crop of it) has no edge strong enough to draw, the trace stops with
<code>no lines found: try more detail</code>, rather than printing blank sheets.</p>
)html";

const char* const CTRL_SMALLEST_MARK = R"html(
<h1>Smallest mark</h1>
<p>Specks of ink, and pinholes in ink, smaller than this on the canvas are dropped
before the lines are traced, in every mode. It is measured in millimetres at the
printed size, so a guide of the same photo at 60&nbsp;cm and at 170&nbsp;cm is
just as clean: a speck is dropped when neither its width nor its height reaches
the smallest mark. It goes from 0 to 10&nbsp;mm; the default, 1.5&nbsp;mm, keeps
every line a brush can follow and drops the dust of texture and grain; 0 keeps
every mark.</p>
<p>A change of the <a href="topic:ctrl_height">subject height</a> traces the
outlines again, since the same speck prints larger on a larger canvas. The
photo-pixel speck size of potrace (<b>turdsize</b>, see
<a href="topic:ctrl_potrace">Potrace parameters</a>) works as before on top.</p>
)html";

const char* const CTRL_THRESHOLD = R"html(
<h1>Threshold</h1>
<p>The grey level, from 0 (black) to 255 (white), that divides ink from paper:
pixels darker than it become ink. The default is 128.</p>
<ul>
<li>Raise it to take in lighter parts of the subject;</li>
<li>lower it when the background starts to turn into ink.</li>
</ul>
<p>With <b>auto</b> ticked beside the slider (the default) the photo chooses: the
level that best splits its dark parts from its light ones (Otsu's method) is picked
anew for every trace and shown in the label, for example
<code>threshold: auto (97)</code>. The slider is greyed out meanwhile and keeps its
own value for when you untick it. Auto follows a photo much darker or lighter than
average, where a fixed 128 turns nearly everything, or nearly nothing, into
ink.</p>
<p>Used in the <b>outline</b> and <b>combined</b> modes only; in the edges mode the
slider and <b>auto</b> are greyed out.</p>
)html";

const char* const CTRL_SOLID_OUTLINE = R"html(
<h1>Solid areas as outlines</h1>
<p>In the <b>outline</b> and <b>combined</b> modes every part of the photo darker
than the threshold becomes ink. Printed as it is, a dark silhouette is a block of
toner that no pencil can trace. <b>solid areas as outlines</b> keeps, of every ink
area, only a band of the given width along its edge, so the silhouette prints as
its outline. Parts narrower than twice the band — lines, edges, thin strokes —
stay as they are.</p>
<ul>
<li>The width is measured on the canvas, in millimetres, from 0 to 5&nbsp;mm:
0.6&nbsp;mm (the default) looks the same on a 50&nbsp;cm and on a 6&nbsp;m guide.</li>
<li><b>0</b> prints solid areas solid.</li>
<li>The <i>Vector</i> and <i>A4 grid</i> tabs show the band at their scale: on a big
subject it is a fine grey line until you zoom in.</li>
<li>With tints on, the zone boundaries show again inside the hollowed areas.</li>
</ul>
<p>See <a href="topic:light_sheets">Keeping sheets light</a> for the other ways.</p>
)html";

// Smoothing comes before ink is found, so it affects the silhouette and the detected edges alike
// and the page needs no note on modes.
const char* const CTRL_BLUR = R"html(
<h1>Blur</h1>
<p>Smooths the photo before ink is found, with a filter that keeps strong edges
sharp while it evens out texture, noise and grain. Values go from 0 to 10; the
default is 3.</p>
<ul>
<li>Higher values give fewer, calmer lines — good for skin, sky and fabric.</li>
<li>Lower values keep fine detail such as hair or lettering.</li>
<li><b>0</b> switches the smoothing off.</li>
</ul>
)html";

const char* const CTRL_CANNY = R"html(
<h1>Faint and strong edges (Canny)</h1>
<p>The two levels of the edge detection, which image processing calls
<i>Canny low</i> and <i>Canny high</i> (each 0 to 255). An edge starts wherever
the change of brightness is above the <b>strong edges</b> level and is followed
as long as it stays above the <b>faint edges</b> level.</p>
<p>With <b>auto</b> ticked (the default) the photo chooses both: the strong level is
set so that the sharpest few percent of the photo's changes start edges, and the
faint one at two fifths of it, so a soft or pale photo gets lines as well as a crisp
one. The labels then show the levels found, for example
<code>strong edges: auto (96)</code>. Untick <b>auto</b> to set them yourself
(80 and 180 at first):</p>
<ul>
<li>Lower both for more lines, including faint ones;</li>
<li>raise them for only the strongest contours;</li>
<li>a wider gap between them makes longer, more continuous lines.</li>
</ul>
<p>They are used in the <b>edges</b> and <b>combined</b> modes only.</p>
)html";

// Only the threshold's result is swapped: at 128 a pixel of 200 becomes ink and one of 50 becomes
// paper. In the combined mode the inner edges are therefore the same either way, and in the edges
// mode the tick changes nothing.
const char* const CTRL_INVERT = R"html(
<h1>Invert (light subject on dark background)</h1>
<p>Normally the dark parts of the photo become ink. Tick <b>invert</b> when your
subject is lighter than its background — a white flower against dark leaves, a
pale face in a dark room — so that the subject, not the background, becomes the
silhouette.</p>
<p>It changes the threshold's silhouette (outline and combined modes); detected
edges stay the same.</p>
)html";

const char* const CTRL_POTRACE = R"html(
<h1>Tracing: specks, corners, curves (potrace)</h1>
<p>The ink is traced into smooth vector lines by the potrace program. Its three
settings (potrace's own names in brackets):</p>
<ul>
<li><b>drop specks up to (px)</b> (<i>turdsize</i>; 0–200, default 4): specks of
ink of up to this many pixels are dropped. Raise it to clean up a grainy photo.</li>
<li><b>rounded corners</b> (<i>alphamax</i>; 0.0–1.34, default 1.0): how round the
corners are. 0 gives sharp polygons; higher values give smoother curves.</li>
<li><b>simpler curves</b> (<i>opttolerance</i>; 0.0–2.0, default 0.2): how far a
curve may be simplified.
Higher values give fewer, longer curves that follow the ink a little less
closely.</li>
</ul>
)html";

const char* const CTRL_AUTORUN = R"html(
<h1>Auto-reprocess</h1>
<p>With <b>auto-reprocess on changes</b> ticked (the default), the outlines are
traced again shortly after you change any control of “2. Outline extraction”:
the program waits 350&nbsp;ms after the last change, so dragging a slider gives one
new trace, not dozens. The status line reads “Processing…” while it works,
with a <b>Stop</b> button beside it that ends the trace; a trace that makes no
progress for a minute says so.</p>
<p>On a big photo you may prefer to switch it off, set several controls, and then
click <b>Reprocess now</b>. A new photo, a finished crop and <b>Reprocess now</b>
always trace at once.</p>
)html";

const char* const CTRL_UNITS = R"html(
<h1>Measurement units (mm / inch)</h1>
<p>The <b>units</b> drop-down of “3. A4 paneling” switches the length fields —
subject size, printer margin, sheet overlap and grid spacing — between metric
(cm and mm) and imperial (inches). The values are converted, not reset:
1&nbsp;inch = 25.4&nbsp;mm.</p>
<p>Lengths are kept in millimetres inside the program, and the settings file
stores them in centimetres and millimetres whatever you see. The units you
chose are remembered with them (<code>"units"</code>), so a 2.00 in grid stays
2.00 in (50.8 mm) from one start to the next.</p>
)html";

// The width is the height times the crop's width over its height: a 640 by 480 crop at 170 cm
// gives about 226.7 cm, and typing a width of 100 cm gives a height of 75 cm. Without a photo the
// ratio is 1, hence the equal values. CTRL_MIN_AREA depends on this size too, since its second
// rule is measured on the canvas.
const char* const CTRL_HEIGHT = R"html(
<h1>Subject height (canvas size)</h1>
<p>The height of your subject on the canvas, in centimetres (5 to 600; 170 at
first). The <b>width follows</b> from the proportions of your crop, so the subject
is never stretched; you can type either value and the other one follows. Without
a photo both stay equal.</p>
<p>Typical heights:</p>
<ul>
<li>30–50&nbsp;cm: a small canvas, a handful of sheets;</li>
<li>80–120&nbsp;cm: a living-room painting;</li>
<li>150–200&nbsp;cm: a life-size figure or a mural.</li>
</ul>
<p>The summary under the controls shows how many sheets that takes, and the
<i>A4 grid</i> tab shows them over the outlines.</p>
)html";

// Paper size is explained here as well, and A4_TILING links to this topic for it, so the id serves
// two controls. The warning about Letter follows from the sizes: an A4 sheet is 297 mm high and
// Letter 279.4 mm, so 17.6 mm do not fit. A3 has twice the area of A4, but margins and overlaps
// keep the saving at "about half".
const char* const CTRL_ORIENTATION = R"html(
<h1>A4 orientation</h1>
<p>Whether the sheets are printed upright (<b>portrait</b>, 210 × 297 mm) or on
their side (<b>landscape</b>, 297 × 210 mm). The drawing is the same; only the way
it is cut changes. Try both and keep the one that needs fewer sheets or puts fewer
joins across the face of your subject. Print with the same orientation set in
your printer dialog.</p>
<h2>Paper</h2>
<p>The drop-down beside the orientation chooses the paper in your printer:</p>
<ul>
<li><b>A4</b>, 210 × 297&nbsp;mm (the default);</li>
<li><b>US Letter</b>, 215.9 × 279.4&nbsp;mm (8.5 × 11&nbsp;in);</li>
<li><b>A3</b>, 297 × 420&nbsp;mm, for printers that take it: about half as many
sheets to tape.</li>
</ul>
<p>The sheet count, the <i>A4 grid</i> tab and the whole PDF follow the paper: the
sheets, the colour preview page and the legend pages are all that size, and the
footer of every sheet names the paper when it is not A4. Always print at
100&nbsp;% (actual size) on the paper you chose: A4 sheets printed on Letter
paper lose their bottom edge, and any “fit to page” scaling changes the size of
your subject.</p>
)html";

// The margin counts twice in each direction: 5 mm on upright A4 leaves 200 by 287 mm for the
// drawing, and 30 mm leaves 150 by 237 mm. A larger margin can therefore raise the sheet count.
// The 30 mm limit is quoted again in CTRL_SETTINGS.
const char* const CTRL_MARGIN = R"html(
<h1>Printer margin</h1>
<p>The border around every sheet that stays blank because printers cannot print
to the paper's edge (0 to 30&nbsp;mm; 5&nbsp;mm at first). The drawing starts
this far in from every edge.</p>
<ul>
<li>Most inkjet and laser printers: 3–5&nbsp;mm.</li>
<li>If your printer clips the drawing, raise it to 6–8&nbsp;mm.</li>
<li>Borderless printers can use 0.</li>
</ul>
)html";

// The overlap lies inside the printed area, not in the margin. With 200 mm of printed width and 12
// mm shared, the second column starts 188 mm into the drawing, and two columns cover 388 mm, not
// 400. The recommended 10–20 mm also stands in A4_TILING.
const char* const CTRL_OVERLAP = R"html(
<h1>Sheet overlap</h1>
<p>How far neighbouring sheets share the drawing (0 to 50&nbsp;mm; 12&nbsp;mm at
first). The strip along a shared edge is printed on both sheets, so you can lay
one over the other and line up the lines before you tape.</p>
<ul>
<li>10–20&nbsp;mm is comfortable for most people;</li>
<li>less saves paper but makes aligning harder;</li>
<li>0 means edge-to-edge sheets that must be trimmed exactly.</li>
</ul>
)html";

const char* const CTRL_MARKS = R"html(
<h1>Registration marks &amp; overlap guides</h1>
<p>With <b>registration marks + overlap guides</b> ticked, every sheet gets:</p>
<ul>
<li>a small <b>cross at each corner</b> of the printed area, to align and trim;</li>
<li><b>dashed lines</b> where the neighbouring sheet's part begins or ends, on
every side that has a neighbour.</li>
</ul>
<p>Lay each sheet over its neighbour so the dashed line of one meets the edge of
the other's drawing, then tape. Untick it for clean sheets with only the
drawing.</p>
<h2>Sheet labels, the scale bar and the sheet map</h2>
<p>Every sheet is named by its column and row, like a spreadsheet: columns
A, B, C … from left to right, rows 1, 2, 3 … from top to bottom, so "B3" is the
second sheet of the third row. Each sheet prints its name large in the overlap
strip that the sheet below covers (or under the drawing on the last row), and
the names of its neighbours at the edges they share ("→ C3"). PDF viewers
show the same names as page numbers and bookmarks.</p>
<p>Beside the name is a <b>scale bar</b> of 50&nbsp;mm (2&nbsp;in when you work in
inches). Print sheet A1 first and measure the bar: if it is shorter, the
printer scaled the page. Print at <b>"Actual size" / 100&nbsp;%</b>, never
"Fit".</p>
<p>With <b>sheet map as the first page</b> ticked (it is at first), the PDF
starts with a map: the subject small with every sheet's outline and name, the
overlaps shaded, the subject's size, the sheet count, the paper, and how to
assemble: trim the margin on the left and top edges of every sheet after
column A and row 1, lay each sheet over the one to its left and the one
above so that the crosses match, and tape it. Untick it to leave the map
out.</p>
)html";

const char* const CTRL_GRID = R"html(
<h1>Reference grid (transfer aid)</h1>
<p>Tick <b>reference grid</b> to lay a square grid over the outlines, both on the
<i>Vector</i> tab and on the printed sheets, exactly where it will print. Set the
side of each square (0.5 to 100&nbsp;cm; 10&nbsp;cm at first) and pick its
colour with the colour button beside it.</p>
<p>The grid helps when you copy the subject square by square — for example if you
draw on the canvas by eye instead of tracing, or to check that the taped sheets
have not shifted. Draw the same grid lightly on your canvas.</p>
<p>The squares are named like the sheets: columns A, B, C … across, rows 1, 2,
3 … down, so "C4" is the third square of the fourth row. The names are printed
along the top and left edges of every sheet and of the colour preview page,
which shows the grid too.</p>
)html";

// The scale runs like the threshold's, 0 for black and 255 for white, but it sets only the tone in
// which ink is shown and printed, not which pixels become ink. At 255 the lines would be white on
// white paper. This grey and the one for the zones are the two stored under "look" in
// CTRL_SETTINGS.
const char* const CTRL_OUTLINE_GREY = R"html(
<h1>Outline tone</h1>
<p>The slider above the <i>Vector</i> tab sets how dark the outlines are, from 0
(black, the default) to 255 (white). The same grey is used for the outlines on
the printed sheets.</p>
<p>Black lines are easiest to trace. A mid or light grey prints lines that are
still visible but disappear under a thin coat of paint.</p>
<p>The <i>Zones</i> tab has a slider of its own for the boundaries between the
tints (40 at first).</p>
<p>A lighter tone also saves toner on a dark guide: see
<a href="topic:light_sheets">Keeping sheets light</a>.</p>
)html";

const char* const CTRL_COLOUR_ENABLE = R"html(
<h1>Extract tints (colour by number)</h1>
<p>Tick <b>extract tints (colour by number)</b> to add the colour-by-number layer. The
cropped photo is then reduced to a few tints, small specks are merged into their
surroundings, every patch is numbered in <a href="topic:painting_order">painting
order</a>, and each tint is matched to a tube of your palette or to a mix. This
runs in the background shortly after every change; the status line of the group
tells you how far it got and how many regions it found.</p>
<p>The result shows in the <i>Zones</i> tab (the boundaries between tints) and the
<i>Tints</i> tab (the posterised picture and one swatch per tint), and the PDF gains
region numbers, the colour preview and the legend, as ticked below.</p>
<p>Switched off, nothing of the colour layer is computed or printed.</p>
)html";

// Tints and regions are counted separately: a tint usually covers several separate patches, each
// with its own number, so 8 tints can lead to far more than 8 numbers on the sheets.
const char* const CTRL_N_COLORS = R"html(
<h1>Number of tints</h1>
<p>How many tints the photo is reduced to (2 to 16; 8 at first).</p>
<ul>
<li><b>6–8</b>: bold, poster-like painting; quick to paint; a good start.</li>
<li><b>10–12</b>: more shading in faces and skies.</li>
<li><b>14–16</b>: fine gradations, many small regions and more mixing.</li>
</ul>
<p>More tints also mean more numbered regions on the sheets.</p>
)html";

const char* const CTRL_MIN_AREA = R"html(
<h1>Smallest patch and smallest region</h1>
<p><b>smallest patch in the photo</b> (the <i>minimum region area</i>):
patches smaller than this many pixels of the cropped photo are absorbed into
the tint around them, and only patches at least this big get a number (0 to
50000&nbsp;px; 0 at first). The smallest region below governs what a print
keeps: this area counts only below that region's circle at the printed size, so
it never takes away a feature a brush can paint, however small the photo. Raise
it only to thin out specks when the smallest region is 0.</p>
<p>When a tint ends without any region large enough to paint, the status line
and the legend say so ("8 tints asked, 7 painted: one had no area large enough
at 60 cm").</p>
<h2>Smallest region</h2>
<p>The row below sets the smallest region a brush can paint, in millimetres on
the canvas (0 to 30&nbsp;mm; 4 at first): a region is kept only where a circle
of that diameter fits in it at the printed size, so that its numbered circle
fits too. Thin slivers and the narrow necks between two patches go to the
tints around them, and no patch is left without a number. A number of three or
four digits needs a wider circle than 4&nbsp;mm to stay readable (6&nbsp;pt at
least) and clear of the zone line, so from region 100 on, and again from 1000
on, a region must be that much wider to keep its own number: a guide with many
regions keeps fewer of the narrow ones. A taller canvas keeps more detail;
changing the subject height runs the tints again. 0 leaves only the area rule
above.</p>
)html";

// The names here have to match the palette list in the window. They matter beyond display:
// CTRL_SETTINGS says a settings file names its palette and that an unknown name leaves the current
// one in place, so renaming a palette would make older files lose their choice. The stored copies
// are the ones PRIVACY places in the palettes folder.
const char* const CTRL_PALETTE = R"html(
<h1>Acrylic palette</h1>
<p>The set of tubes the tints are matched against. Built in:</p>
<ul>
<li><b>Maimeri Polycolor (set of 25)</b> — the default;</li>
<li><b>Maimeri Acrilico 200ml (kit 98)</b> — the full range;</li>
<li><b>Generic multi-brand (30)</b> — common pigments under their usual names;</li>
<li><b>Custom (empty)</b> — a blank palette to fill with your own tubes.</li>
</ul>
<p>Palettes you loaded with <b>Load JSON…</b> are listed after them with a folder
sign; a copy is kept in your user data folder so they come back at the next start.
The bin button deletes such a stored palette (the built-ins cannot be deleted).</p>
<p>Your own tubes never look exactly like the catalogue colours: use
<b>Edit…</b> to adjust colours, add the tubes you own and remove the ones you
don't.</p>
)html";

const char* const CTRL_PALETTE_EDIT = R"html(
<h1>Palette editor</h1>
<p><b>Edit…</b> opens the palette in use as a table: one row per tube with its
name, brand, code and colour.</p>
<ul>
<li>Type in the Name, Brand and Code cells to change them.</li>
<li>Double-click a Colour cell to pick its colour.</li>
<li><b>+ Add</b> adds a row, <b>− Remove</b> removes the selected rows, and
<b>✎ New empty palette</b> clears the table to start afresh.</li>
<li><b>⌖ Pick from screen…</b> takes a colour from anywhere on your screen — a
maker's colour chart, or a photo of your own swatches — and adds it as a new row.
Press Esc to cancel.</li>
<li><b>Import JSON…</b> and <b>Export JSON…</b> read and write palette files.</li>
</ul>
<p>With OK the edited palette is used at once and kept in your user data folder
under its name (“📁 My tubes”), so it is there at every start. Editing a kept
palette saves over its file; editing a built-in one makes a new file, named
“My tubes (2)” when that name is taken. Only when the folder cannot be written
does the list show it as “(edited)”, kept until you close the program, and a
message says so: export it then to keep it.</p>
)html";

const char* const CTRL_ALLOW_MIX = R"html(
<h1>Propose 2-tube mixes</h1>
<p>With <b>propose 2-tube mixes</b> ticked, every tint is also compared with
mixes of two tubes of the palette. A mix is proposed only when it comes clearly
closer to the tint than the best single tube. How the colour of a mix is worked
out, and whether the recipe comes in parts or in percentages, is the
<a href="topic:ctrl_mixing">mixing</a> setting.</p>
<p><b>…include white/black as 3rd tube</b> also tries two coloured tubes plus a
white, black or grey to lighten or darken them, as painters usually mix. It
takes longer.</p>
<p>Mix estimates are a starting point: test a recipe on a scrap before you
paint a large area.</p>
)html";

const char* const CTRL_MIXING = R"html(
<h1>Mixing: paint or screen</h1>
<p>The <b>mixing</b> drop-down says how the colour of a mix is worked out.</p>
<ul>
<li><b>paint</b> (the default) — the tubes mix as pigments do. Each tube's
colour is turned into the way it reflects light across the rainbow, and the
tubes are mixed as layers of pigment absorb and scatter light
(Kubelka–Munk). Blue and yellow make a green, yellow and a little black an
olive, white lightens a colour without changing its hue much. Recipes come in
whole <b>parts</b> of a brush or spoon, at most 10 in all, for example
<i>2 parts Ultramarine Blue + 1 part Cadmium Yellow</i>. The legend and the
<i>Tints</i> tab show the colour the recipe gives beside the tint, with its
ΔE, so you see how close it comes.</li>
<li><b>screen</b> — the colours are averaged as coloured lights mix on a
screen, in steps of 5&nbsp;%. Blue and yellow then give a grey, which paint
never does; keep it for a palette of screen colours or to compare with earlier
guides. Recipes come in percentages.</li>
</ul>
<p>Both use the same tubes and the same rule for when a mix beats a single
tube; only the estimate of the mixed colour differs.</p>
<h2>How much paint</h2>
<p><b>paint per 10 cm²</b> (0 to 5 ml, initially 0.1 ml — about two coats of
acrylic) gives the legend's amounts: for each tint its area on the canvas in
cm² and the paint it needs, split over the recipe's tubes by their parts, and
on the legend's first page the total of every tube, so you know what to buy.
Thick impasto takes more, thin glazes less; 0 leaves the amounts at 0.</p>
<h2>Painter's notes</h2>
<p>Light tints painted over a printed line may need two coats to hide it.
Acrylic dries a little darker than it looks wet: mix a shade lighter than the
swatch.</p>
)html";

// A patch in an overlap strip shows its number twice, so counting circles on the sheets gives more
// than the number of regions. Both copies fall on the same spot of the drawing and coincide when
// the sheets are laid over each other. The minimum type size that limits the shrinking is given in
// CTRL_MIN_AREA.
const char* const CTRL_PDF_NUMBERS = R"html(
<h1>Region numbers on PDF</h1>
<p>With <b>region numbers on PDF</b> ticked, every numbered patch gets a small
white circle with its number on the sheets (and on the colour preview page). A
patch that lies in an overlap strip is numbered on both sheets, in the same
place.</p>
<p>Numbers follow the <a href="topic:painting_order">painting order</a>: 1 is
painted first. Long numbers are set smaller so they stay inside their
circle.</p>
)html";

const char* const CTRL_PDF_LEGEND = R"html(
<h1>Legend page</h1>
<p>With <b>legend page at the end of PDF</b> ticked, the PDF ends with pages that
list every tint, darkest first. Each row shows:</p>
<ul>
<li>a swatch of the tint, its share of the picture and its RGB value;</li>
<li>the closest tube with its ΔE, and the mix recipe when a mix was found —
in parts with the <a href="topic:ctrl_mixing">paint</a> mixing, in
percentages with the screen mixing;</li>
<li>the numbers of the regions to paint in that tint;</li>
<li>on the right, a square of the colour the recipe gives with its ΔE, and
round <b>mix dabs</b> whose areas show the proportions of the mix;</li>
<li>the tint's area on the canvas in cm² and the paint it takes, each dab
captioned with its tube's share in ml.</li>
</ul>
<p>The first page ends with the total of every tube for the whole canvas and
a few painter's notes.</p>
<p>The <i>Tints</i> tab shows the same swatches and dabs on screen.</p>
)html";

const char* const CTRL_ZONE_OUTLINES = R"html(
<h1>Outlines on colour sheets</h1>
<p>With tints on, the zone lines and their numbers are the drawing of a sheet:
every closed shape carries its number. The traced outlines, printed over them,
would close shapes without a number and run beside the zone lines as double
lines, so "outlines on colour sheets" in group 4 leaves them out at first
("none"). "light" prints them in a light grey, "as line art" in the <a href="topic:ctrl_outline_grey">outline tone</a>; either
way they give way within 1.5&nbsp;mm of a zone line, so no outline runs beside
one.</p>
)html";

const char* const CTRL_PINNED = R"html(
<h1>Pinned colours</h1>
<p>Colours that must be tints, whatever the rest of the photo does: the red of
a ladybird, a yellow moon, the colour of an eye. Press <i>Pin a colour</i> in
group 4, then click the photo on the <i>Source</i> tab where the colour is; the
colour under the pointer, averaged over a few pixels, becomes a tint at the next
run.
Each pinned colour shows as a chip in group 4; click a chip to remove it.</p>
<p>Pinned colours count within the <a href="topic:ctrl_n_colors">number of
tints</a>: with 8 tints and 2 pinned colours, 6 are found in the photo. They
stay through every run and are saved with the settings (<code>"pinned"</code>
in the <code>"color"</code> section, a list of [red, green, blue]).</p>
<p>Even without pinned colours, every patch large enough to paint at the
printed size gets a tint near its own colour when the number of tints allows
it.</p>
)html";

// This page is not at canvas scale: a 170 cm subject on upright A4 is reduced at least 5.7 times,
// so nothing can be measured from it. It stands between the sheets and the legend and needs the
// tints switched on.
const char* const CTRL_PDF_PREVIEW = R"html(
<h1>Colour preview page</h1>
<p>With <b>colour preview page (scaled subject)</b> ticked, the PDF gets one page,
after the sheets, showing the whole subject filled with its tints and scaled down
to fit the page, with the region numbers when those are ticked. Keep it beside
you while you paint to see where every tint goes without laying out all the
sheets.</p>
)html";

const char* const CTRL_EXPORT = R"html(
<h1>Export multi-page PDF</h1>
<p><b>Export multi-page PDF…</b> (File → Export PDF…, Ctrl+E) asks where to
save, proposing the photo's name beside it (“wood-l.pdf” for
<code>wood-l.jpg</code>), and writes the guide in the background, with its progress in the status bar. The PDF holds:</p>
<ul>
<li>one page per A4 sheet, row by row from the top left, with the outlines at
300 dots per inch at real size, the registration marks when ticked, and a footer
naming the sheet's row and column;</li>
<li>with tints switched on: the boundaries between the tints and, as ticked, the
region numbers, the colour preview page and the legend pages.</li>
</ul>
<p>A big canvas takes a while. The file is written whole at the end: an existing
file is replaced only once the new one is complete, and a failed export leaves
no file behind.</p>
<p>While the export runs the button reads <b>Cancel export</b>: it stops the
export, writes no file and leaves an existing file as it was. Closing the window
stops it the same way. If the outlines or tints of the current crop are still
being computed, the export waits for them first (the status bar says so); tints
left from another crop by a failed run are refused with a message.</p>
)html";

const char* const CTRL_SAVE_SVG = R"html(
<h1>Save SVG</h1>
<p><b>Save vector SVG…</b> saves the traced outlines exactly as traced, as an SVG
file, named after the photo (“wood-l.svg”), sized in millimetres to the subject size you chose,
so a drawing program opens it at the size of your canvas. SVG is a vector format: it can be scaled to any
size without losing sharpness and opened in drawing programs such as Inkscape, for
a vinyl cutter or a projector, or to clean up lines by hand.</p>
<p>The SVG holds the outlines of the cropped photo only — no tints, grid or
sheets.</p>
)html";

const char* const CTRL_SETTINGS = R"html(
<h1>Save / load settings</h1>
<p><b>Save settings…</b> (Ctrl+S) writes every parameter of the sidebar to a JSON
file you name (“wood-l-settings.json” beside the photo is proposed); <b>Load settings…</b> reads one back, and the controls change as if you
had set them by hand, so the outlines, the sheet count and the tints follow.
Keep one file per kind of job — a small portrait, a large landscape — and load
the one you need.</p>
<p>The window also remembers by itself: when you close it, it writes its
parameters to the standard settings file (below), and when you open it again it
reads that file back, so everything is as you left it, shown in centimetres and
millimetres.</p>
<p>A settings file is one JSON file holding every parameter of the sidebar —
outline extraction (<code>"pipeline"</code>), sizes, sheets and grid
(<code>"paneling"</code>), tints, palette and PDF options (<code>"color"</code>),
the greys of the Vector and Zones tabs' tone sliders (<code>"look"</code>), and
whether the last photo is opened again at start (<code>"window"</code>).
Lengths are stored in centimetres and millimetres whatever units you see; keys
left out keep their usual values. The paper is <code>"paper"</code>:
<code>"letter"</code> or <code>"a3"</code>, and A4 when the key is left out. The
units are <code>"units"</code>; a file that names them has its lengths read in
those units. Not stored: the photo and the crop (the window keeps those for
itself, in <code>window.json</code> beside <code>settings.json</code>, with its
place on the screen and the recent photos).</p>
<p>Loading is forgiving about numbers and strict about kinds. A value beyond a
control's range becomes the nearest one the control allows, in the units you
see (with inches shown, a 3 in margin is kept even though the millimetre box
stops at 30 mm); a palette name that is not in the list leaves your palette as
it is. After loading, a "Load settings" box lists every key the window does not
know (a misspelt name changes nothing) and every value it had to bring into
range, with the value kept. A file with a value of the wrong kind — text where a number belongs — is
refused as a whole: the "Error" box starts with "Load failed:" and names the
key, and nothing changes. Saving writes the file whole: if it fails (a full
disk, a folder you may not write to), the box says why and the old file stays as
it was.</p>
<p>The standard settings file is <code>settings.json</code> in your user data
folder:</p>
<ul>
<li>Windows: <code>%APPDATA%\Tessaro Studio</code>;</li>
<li>macOS: <code>~/Library/Application Support/Tessaro Studio</code>;</li>
<li>Linux: <code>~/.config/TessaroStudio</code> (or under
<code>$XDG_CONFIG_HOME</code>).</li>
</ul>
<h2>The command-line program</h2>
<p><code>tessaro-cli</code> makes the same guide without the window, for a folder of
photos or a script:</p>
<p><code>tessaro-cli photo.jpg --pdf guide.pdf --settings my-settings.json</code></p>
<p>Given no <code>--settings</code>, it reads the standard <code>settings.json</code>
— the file the window writes when it closes — when that file exists, and
otherwise uses the window's initial values. So the command line makes the guide
with the parameters the window had when you last closed it, lengths you entered
in inches included.
<code>tessaro-cli --help</code> lists its options.</p>
)html";

}  // namespace tessaro::help_pages
