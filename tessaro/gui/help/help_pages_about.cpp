// SPDX-License-Identifier: GPL-3.0-or-later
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

const char* const LICENSE = R"html(
<h1>License &amp; Terms of Use (EULA)</h1>
<p>Tessaro Studio is <b>free software</b>, released under the <b>GNU General
Public License, version 3 or (at your choice) any later version</b> (the GNU
GPL). In plain words, for a painter:</p>
<ol>
<li><b>Use it freely.</b> Install and run Tessaro Studio on as many computers as
you like, for any purpose: your own paintings, teaching, commissions, a shop
window. There is nothing to accept, register or pay.</li>
<li><b>Your work is yours.</b> The licence covers the program, not what you make
with it. The guides, PDFs, SVG files, palettes and settings you make belong to
you, and you may sell them or the paintings made from them. Make sure you have
the right to use the photos you work from.</li>
<li><b>Share it.</b> You may give copies of the program to anyone, or sell them,
as long as you pass on the same freedoms: the GNU GPL with it, and the source
code (or a written offer of it).</li>
<li><b>Change it.</b> You may study how it works and change it. If you give a
changed version to others, it stays under the GNU GPL too, with its source, and
says that it was changed.</li>
<li><b>Other people's parts.</b> Tessaro Studio is built on other free software
projects, each under its own licence (see <a href="topic:third_party">Third-party
software credits</a>). All of them allow this use.</li>
<li><b>No warranty.</b> The program comes with no warranty, to the extent the law
allows; see the <a href="topic:disclaimer">Disclaimer &amp; Limitation of
Liability</a>.</li>
<li><b>Privacy.</b> The program works offline; see the
<a href="topic:privacy">Privacy Notice</a>.</li>
</ol>
<p>This summary helps you read the licence; it does not replace it. The full text
is in the file <code>LICENSE</code> that comes with the program's source (on
Debian and Ubuntu also in <code>/usr/share/common-licenses/GPL-3</code>), and at
<a href="https://www.gnu.org/licenses/gpl-3.0.html">www.gnu.org/licenses/gpl-3.0.html</a>.</p>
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

const char* const THIRD_PARTY = R"html(
<h1>Third-party software credits</h1>
<p>Tessaro Studio is built with these free software projects. Thank you to their
authors. Every library below is built into the programs or linked by them; each
licence allows its use in a program under the GNU GPL version 3.</p>
<ul>
<li><b>Qt 6</b> (The Qt Company and contributors) — windows, widgets, images and
SVG; GNU LGPL version 3.</li>
<li><b>OpenCV</b> — filtering, edge detection, k-means and region analysis;
Apache License 2.0.</li>
<li><b>PoDoFo</b> — writes the PDF documents; GNU LGPL version 2 or later.</li>
<li><b>cairo</b> — draws the traced outlines onto the sheets; GNU LGPL version
2.1 (or the Mozilla Public License 1.1).</li>
<li><b>libjpeg-turbo</b> — reads JPEG photos; the Independent JPEG Group's
licence, the modified (3-clause) BSD License and the zlib License.</li>
<li><b>libpng</b> — reads PNG photos; the PNG Reference Library License
version 2.</li>
<li><b>libtiff</b> (Sam Leffler, Silicon Graphics and contributors) — reads TIFF
photos; the libtiff licence (BSD-style).</li>
<li><b>libwebp</b> (Google) — reads WebP photos; 3-clause BSD License.</li>
<li><b>libheif</b> (struktur AG) — reads HEIC and AVIF photos; GNU LGPL version
3 or later; through it <b>libde265</b> (GNU LGPL version 3 or later),
<b>dav1d</b> and <b>libaom</b> (2-clause BSD License) decode their pictures.</li>
<li><b>Little CMS</b> (Marti Maria) — brings photos with a colour profile to
sRGB; MIT License.</li>
<li><b>libdeflate</b> (Eric Biggers) — compresses the sheets' images; MIT License.</li>
<li><b>zlib</b> (Jean-loup Gailly and Mark Adler) — checksums of the compressed
images; zlib License.</li>
<li><b>JSON for Modern C++</b> (Niels Lohmann) — reads and writes palette and
settings files; MIT License.</li>
<li><b>libglvnd</b> (NVIDIA and contributors) — the system's OpenGL, which Qt's
graphics may use; MIT-style licence.</li>
<li><b>The GNU C Library</b> and <b>the GCC runtime libraries</b> (libstdc++,
libgcc) — the system's basic services; GNU LGPL version 2.1 or later, and the
GNU GPL version 3 with the GCC Runtime Library Exception.</li>
</ul>
<p>The program runs <b>potrace</b> (Peter Selinger), which traces the outlines,
as a separate program; GNU GPL version 2 or later.</p>
<p>On macOS the screen colour picker uses the system's own colour sampler.</p>
<p>The full licence texts come with these projects and with your operating
system's packages (on Debian and Ubuntu in <code>/usr/share/doc/</code>, one
folder per package).</p>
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
