// Pages of the category "About & Legal".
#include "tessaro/gui/help/help_content.h"

namespace tessaro::help_pages {

// A const at namespace scope has internal linkage by default; the extern declaration in
// help_content.h is what makes this page visible to the TOPICS table, so the include must stay.
// The version number is typed by hand and appears again in CONTACT_SUPPORT, so a release has to
// change both.
const char* const ABOUT = R"html(
<h1>About Tessaro Studio</h1>
<p><b>Tessaro Studio</b><br><i>Turn your Photos into Painting Guide</i><br>
Version 0.2.0</p>
<p>Tessaro Studio turns a photograph into a printable painting guide for a large
canvas: clean vector outlines traced from your photo, cut into A4 sheets at the
real size of your canvas with registration marks, overlap guides and an optional
reference grid, and — if you wish — a colour-by-number layer with numbered regions
in painting order, each tint matched to an acrylic tube or a simple mix, with a
colour preview page and a legend of recipes. It works entirely on your computer;
the command-line program <code>tessaro-cli</code> makes the same guides for
scripts and batches.</p>
)html";

// Two kinds of link meet here: "topic:" links stay inside the help, while the mail and web links
// leave it. PRIVACY tells the user that such links are the one way anything reaches the internet,
// so the closing promise that nothing is sent automatically must change together with that page.
const char* const CONTACT_SUPPORT = R"html(
<h1>Contact &amp; Support</h1>
<p>Questions, ideas and problem reports are welcome:</p>
<ul>
<li>e-mail: <a href="mailto:support@tessaro-studio.example">support@tessaro-studio.example</a></li>
<li>web: <a href="https://tessaro-studio.example/support">tessaro-studio.example/support</a></li>
</ul>
<h2>What to include in a problem report</h2>
<ul>
<li>your operating system and its version (for example Windows 11, macOS 14,
Debian 12);</li>
<li>the version of Tessaro Studio (0.2.0; see <a href="topic:about">About</a>);</li>
<li>what you did, what you expected, and what happened instead — the exact text
of any message helps most;</li>
<li>where it matters, the photo and the exported PDF, or your settings file
(<a href="topic:ctrl_settings">Save settings…</a>).</li>
</ul>
<p>Nothing is sent automatically: a report contains only what you choose to
attach.</p>
)html";

// The terms are numbered by their position in the list, so inserting one renumbers those after it.
// Three of them hand over to other pages through the ids third_party, disclaimer and privacy;
// renaming one of these ids in TOPICS would leave its link here pointing nowhere.
const char* const LICENSE = R"html(
<h1>License &amp; Terms of Use (EULA)</h1>
<p>By installing or using Tessaro Studio you agree to these terms.</p>
<ol>
<li><b>Use.</b> You may install and use Tessaro Studio on any number of your own
computers, for personal or commercial work.</li>
<li><b>Your work is yours.</b> The guides, PDFs, SVG files, palettes and settings
you make with Tessaro Studio belong to you. Make sure you have the right to use
the photos you work from.</li>
<li><b>Copies.</b> You may pass on unchanged copies of the program together with
these terms. You may not sell the program itself or present it as your own.</li>
<li><b>Third-party software.</b> Parts of Tessaro Studio are used under their own
licences (see <a href="topic:third_party">Third-party software credits</a>);
those licences take precedence for those parts.</li>
<li><b>No warranty.</b> The program is provided “as is”; see the
<a href="topic:disclaimer">Disclaimer &amp; Limitation of Liability</a>.</li>
<li><b>Privacy.</b> The program works offline; see the
<a href="topic:privacy">Privacy Notice</a>.</li>
</ol>
)html";

// These statements describe behaviour elsewhere in the program, so a change there has to be
// checked against them: the temporary copy given to potrace, the place of settings.json, the
// palettes folder and the screen image held while picking a colour. CTRL_SETTINGS, CTRL_PALETTE
// and CTRL_PALETTE_EDIT tell parts of the same story. The claim of working offline is also made in
// LICENSE and, in other words, in ABOUT.
const char* const PRIVACY = R"html(
<h1>Privacy Notice</h1>
<p><b>Nothing leaves your computer.</b> Tessaro Studio works entirely offline.</p>
<ul>
<li><b>Photos</b> are read from where you keep them and are never copied
elsewhere. While outlines are traced, a temporary black-and-white copy is handed
to the potrace program on your computer, in a temporary folder that is deleted
after each trace.</li>
<li><b>PDFs and SVG files</b> are written only where you save them.</li>
<li><b>Settings</b> live in one JSON file, <code>settings.json</code>, in your
per-user data folder (see <a href="topic:ctrl_settings">Save / load settings</a>);
palettes you load are copied to the <code>palettes</code> folder beside it.
Delete them at any time.</li>
<li>When you pick a colour from the screen for the palette editor, the screen
image is held in memory only while you pick, and never saved.</li>
<li>The program makes <b>no network connections</b>: no telemetry, no analytics,
no crash reporting, no update checks, no accounts.</li>
</ul>
<p>The only way anything reaches the internet is when you click a web or e-mail
link on these help pages: it then opens in your own browser or mail program.</p>
)html";

// LICENSE links here for its warranty term, so the "as is" wording stands on both pages and should
// stay the same. The advice to measure the first sheet belongs with the 100 % printing rule in
// CTRL_ORIENTATION, and the advice to test a swatch returns in COLOR_MATCHING.
const char* const DISCLAIMER = R"html(
<h1>Disclaimer &amp; Limitation of Liability</h1>
<p>Tessaro Studio is provided “as is”, <b>without warranty of any kind</b>,
express or implied, including fitness for a particular purpose. Check the printed
size of a first sheet with a ruler before you print a whole canvas.</p>
<p>The paint colours of the built-in palettes are <b>approximations</b> of the
makers' published colours, shown on a screen. Real paint differs by batch,
thickness, drying, varnish and the light you view it in, and mixes estimated on
screen do not behave exactly like pigments. Always test a swatch before you
paint.</p>
<p>To the extent the law allows, the authors are not liable for any damage or
loss arising from the use of the program, including wasted paper, paint, canvas
or time.</p>
)html";

// Each entry ties a component to its job and its licence, and LICENSE gives those licences
// precedence for their parts, so the list has to follow the real dependencies. That potrace runs
// as a separate program is also stated in PRIVACY; linking it in instead would make both pages
// wrong.
const char* const THIRD_PARTY = R"html(
<h1>Third-party software credits</h1>
<p>Tessaro Studio is built with these free software projects. Thank you to their
authors.</p>
<ul>
<li><b>Qt 6</b> (The Qt Company and contributors) — windows, widgets, images and
SVG; used under the GNU LGPL version 3.</li>
<li><b>OpenCV</b> — image decoding, filtering, edge detection, k-means and region
analysis; Apache License 2.0.</li>
<li><b>potrace</b> (Peter Selinger) — traces the outlines; run as a separate
program; GNU GPL version 2 or later.</li>
<li><b>PoDoFo</b> — writes the PDF documents; GNU LGPL version 2 or later.</li>
<li><b>JSON for Modern C++</b> (Niels Lohmann) — reads and writes palette and
settings files; MIT License.</li>
<li><b>libdeflate</b> (Eric Biggers) — compresses the sheets' images; MIT License.</li>
<li><b>zlib</b> (Jean-loup Gailly and Mark Adler) — checksums of the compressed
images; zlib License.</li>
</ul>
<p>On macOS the screen colour picker uses the system's own colour sampler.</p>
<p>The full licence texts come with these projects and with your operating
system's packages.</p>
)html";

// The paint names listed here are those in the titles of the built-in palettes on the CTRL_PALETTE
// page. Adding a built-in palette that carries another maker's name calls for a look at the first
// item; the last item covers other names only in general terms.
const char* const TRADEMARKS = R"html(
<h1>Trademark notices</h1>
<ul>
<li>Maimeri, Polycolor and Acrilico are trademarks of their respective owner. The
built-in palettes use these names only to identify the paints; Tessaro Studio is
not affiliated with, sponsored or endorsed by the maker.</li>
<li>Windows is a trademark of Microsoft Corporation. macOS is a trademark of Apple
Inc. Linux is a registered trademark of Linus Torvalds.</li>
<li>Other product and company names mentioned are trademarks of their respective
owners.</li>
</ul>
)html";

}  // namespace tessaro::help_pages
