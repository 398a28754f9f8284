// Pages of the category "Controls", one per control or group of controls.
#include "tessaro/gui/help/help_content.h"

namespace tessaro::help_pages {

const char* const CTRL_SOURCE = R"html(
<h1>Source image &amp; crop</h1>
<h2>Loading a photo</h2>
<p>Drop a photo file on any of the previews, or click <b>Open image…</b> in
“1. Source image” (or press <b>Ctrl+O</b>) and choose it. PNG, JPEG, BMP, TIFF and
WebP files can be opened; a file of another kind is refused with a note in the
status line. The file name and the photo's size in pixels appear above the crop
row, and the outlines are traced at once.</p>
<h2>Cropping</h2>
<p>The <i>Source</i> tab shows the photo with a yellow frame. Drag any of its
<b>sides or corners</b> to keep only your subject: everything outside the frame is
darkened and left out of the outlines, the tints, the size and the PDF. The small
squares mark the corners and the middles of the sides, but a side can be grabbed
anywhere along its length. Scroll the mouse wheel to zoom and drag inside the
frame to move around; the handles stay the same size on screen at any zoom.</p>
<p>The label beside the button shows the crop in pixels, for example
<code>crop: 640×480 px @ (12,40)</code>. The outlines are traced again when you
release the frame. <b>Reset crop</b> brings back the whole photo.</p>
<p>The crop belongs to the photo in hand: it is not stored in the settings and
starts as the whole image for every new photo.</p>
)html";

const char* const CTRL_MODE = R"html(
<h1>Extraction mode (outline / edges / combined)</h1>
<p>How the photo becomes ink before it is traced into lines:</p>
<ul>
<li><b>outline</b> — a silhouette: every pixel darker than the
<a href="topic:ctrl_threshold">threshold</a> becomes ink. Best for a subject that
stands out clearly from a plain background, such as a dark figure on a light
wall.</li>
<li><b>edges</b> — the contours found by edge detection (the two
<a href="topic:ctrl_canny">Canny</a> thresholds): lines wherever brightness changes
sharply, inside the subject as well as around it. Best for detailed subjects.</li>
<li><b>combined</b> (the default) — both together: the silhouette filled in, plus
the inner edges.</li>
</ul>
<p>Controls that do not take part in the chosen mode are greyed out.</p>
)html";

const char* const CTRL_THRESHOLD = R"html(
<h1>Threshold</h1>
<p>The grey level, from 0 (black) to 255 (white), that divides ink from paper:
pixels darker than it become ink. The default is 128.</p>
<ul>
<li>Raise it to take in lighter parts of the subject;</li>
<li>lower it when the background starts to turn into ink.</li>
</ul>
<p>Tick <b>auto</b> beside the slider to let the photo choose: the level that best
splits its dark parts from its light ones (Otsu's method) is picked anew for every
trace and shown in the label, for example <code>threshold: auto (97)</code>. The
slider is greyed out meanwhile and keeps its own value for when you untick it.
Auto is a good start for a photo much darker or lighter than average, where 128
turns nearly everything, or nearly nothing, into ink.</p>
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
<h1>Canny low / Canny high</h1>
<p>The two thresholds of the edge detection (defaults 80 and 180, each 0 to 255).
An edge starts wherever the change of brightness is above the <b>high</b> value
and is followed as long as it stays above the <b>low</b> value.</p>
<ul>
<li>Lower both for more lines, including faint ones;</li>
<li>raise them for only the strongest contours;</li>
<li>a wider gap between them makes longer, more continuous lines.</li>
</ul>
<p>They have no effect in the <b>outline</b> mode.</p>
)html";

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
<h1>Potrace parameters (turdsize, alphamax, opttolerance)</h1>
<p>The ink is traced into smooth vector lines by the potrace program. Its three
settings:</p>
<ul>
<li><b>turdsize</b> (0–200, default 4): specks of ink of up to this many pixels are
dropped. Raise it to clean up a grainy photo.</li>
<li><b>alphamax</b> (0.0–1.34, default 1.0): how round the corners are. 0 gives
sharp polygons; higher values give smoother curves.</li>
<li><b>opttolerance</b> (0.0–2.0, default 0.2): how far a curve may be simplified.
Higher values give fewer, longer curves that follow the ink a little less
closely.</li>
</ul>
)html";

const char* const CTRL_AUTORUN = R"html(
<h1>Auto-reprocess</h1>
<p>With <b>auto-reprocess on changes</b> ticked (the default), the outlines are
traced again shortly after you change any control of “2. Outline extraction”:
the program waits 350&nbsp;ms after the last change, so dragging a slider gives one
new trace, not dozens. The status line reads “Processing…” while it works.</p>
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
stores them in centimetres and millimetres whatever you see. The window always
starts in metric units.</p>
)html";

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
)html";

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
<h1>Extract tints (tessaro)</h1>
<p>Tick <b>extract tints (tessaro)</b> to add the colour-by-number layer. The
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
<h1>Minimum region area</h1>
<p>Patches smaller than this many pixels of the cropped photo are absorbed into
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
<p>With OK the edited palette is used at once and appears in the list as
“(edited)”. It is kept only until you close the program: export it to keep it, then
load it with <b>Load JSON…</b>.</p>
)html";

const char* const CTRL_ALLOW_MIX = R"html(
<h1>Propose 2-tube mixes</h1>
<p>With <b>propose 2-tube mixes</b> ticked, every tint is also compared with
mixes of two tubes of the palette, in steps of 5&nbsp;%, estimated by blending
the two colours in L*a*b* (linear interpolation). A mix is proposed only when it comes clearly closer to
the tint than the best single tube; the recipe gives the share of each tube.</p>
<p><b>…include white/black as 3rd tube</b> also tries two coloured tubes plus a
white, black or grey to lighten or darken them, as painters usually mix. It
takes longer.</p>
<p>Mix estimates are a starting point: real pigments do not mix exactly like
light, so test on a scrap.</p>
)html";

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
<li>the closest tube with its ΔE, and the mix recipe when a mix was found;</li>
<li>the numbers of the regions to paint in that tint;</li>
<li>round <b>mix dabs</b> on the right whose areas show the proportions of the
mix, with their percentages.</li>
</ul>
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
<p><b>Export multi-page PDF…</b> asks where to save (“tessaro.pdf” in your
<i>Tessaro Studio</i> documents folder at first) and writes the guide in the
background, with its progress in the status bar. The PDF holds:</p>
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
file (“tessaro.svg” at first). SVG is a vector format: it can be scaled to any
size without losing sharpness and opened in drawing programs such as Inkscape, for
a vinyl cutter or a projector, or to clean up lines by hand.</p>
<p>The SVG holds the outlines of the cropped photo only — no tints, grid or
sheets.</p>
)html";

const char* const CTRL_SETTINGS = R"html(
<h1>Save / load settings</h1>
<p><b>Save settings…</b> writes every parameter of the sidebar to a JSON file you
name; <b>Load settings…</b> reads one back, and the controls change as if you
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
and the greys of the Vector and Zones tabs' tone sliders (<code>"look"</code>).
Lengths are stored in centimetres and millimetres whatever units you see; keys
left out keep their usual values. The paper is <code>"paper"</code>:
<code>"letter"</code> or <code>"a3"</code>, and A4 when the key is left out. Not stored: the photo, the crop and the units.</p>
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
