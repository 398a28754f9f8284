// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/palette/builtin_palettes.h"

namespace tessaro {

namespace {

// One table line, filled by position. The name and the code have the same type, so swapping them
// in a row still compiles and only shows up as wrong palette data.
struct Row {
  const char* name;
  // Text rather than a number, which keeps leading zeros such as "018". A code identifies a paint
  // only within its own table: "161" is Terra di Siena Bruciata in the Polycolor table but Terra
  // Di Siena Naturale in the Acrilico one, and "278" is the other way round.
  const char* code;
  Rgb rgb;
};

// Paint order is part of a palette's meaning: searches break ties by index.
const Row MAIMERI_POLYCOLOR[] = {
    {"Bianco di Titanio", "018", {245, 245, 240}},
    {"Bianco di Zinco", "014", {250, 250, 245}},
    {"Giallo Limone", "110", {255, 236, 0}},
    {"Giallo Primario", "116", {255, 200, 0}},
    {"Giallo di Cadmio Chiaro", "138", {255, 214, 0}},
    {"Giallo Ocra", "408", {201, 158, 58}},
    {"Terra di Siena Naturale", "278", {165, 108, 45}},
    {"Terra di Siena Bruciata", "161", {111, 48, 16}},
    {"Terra d'Ombra Naturale", "492", {90, 75, 54}},
    {"Terra d'Ombra Bruciata", "484", {62, 42, 29}},
    {"Arancio di Cadmio", "256", {230, 110, 31}},
    {"Rosso di Cadmio Chiaro", "226", {200, 34, 43}},
    {"Rosso di Cadmio Medio", "228", {181, 18, 30}},
    {"Rosso Carminio", "169", {152, 17, 43}},
    {"Magenta Primario", "192", {200, 0, 95}},
    {"Lacca di Garanza", "165", {92, 10, 18}},
    {"Violetto", "360", {78, 42, 107}},
    {"Blu Oltremare", "390", {30, 58, 138}},
    {"Blu Cobalto", "370", {30, 75, 163}},
    {"Ciano Primario", "410", {0, 168, 200}},
    {"Blu di Prussia", "400", {11, 42, 74}},
    {"Verde Permanente Chiaro", "339", {62, 142, 92}},
    {"Verde Smeraldo", "321", {30, 110, 78}},
    {"Verde Permanente Scuro", "332", {27, 77, 42}},
    {"Nero d'Avorio", "535", {30, 30, 26}},
};

// Rows run in ascending code order. Several share one colour, for example "009" and "018" are both
// {245, 245, 240} at indexes 2 and 4, and "113" and "116" are both {255, 200, 0}. Only position
// separates such pairs in a search by colour, so moving rows can change which paint is picked. A
// row inserted in the middle also shifts the index of each paint after it.
const Row MAIMERI_ACRILICO_200ML[] = {
    {"Argento", "003", {192, 192, 192}},
    {"Fosforescente", "008", {210, 240, 200}},
    {"Bianco Per Miscele", "009", {245, 245, 240}},
    {"Bianco Platino", "017", {220, 220, 215}},
    {"Bianco Di Titanio", "018", {245, 245, 240}},
    {"Bianco Di Zinco", "020", {250, 250, 245}},
    {"Bianco Avorio", "021", {240, 234, 214}},
    {"Titanium Buff", "023", {217, 201, 168}},
    {"Arancio Fluorescente", "051", {255, 140, 0}},
    {"Arancio Brillante", "052", {240, 120, 30}},
    {"Arancio Di Marte", "060", {190, 100, 50}},
    {"Arancio Pyrrolo", "061", {235, 100, 40}},
    {"Arancio Quinacridone", "063", {218, 90, 35}},
    {"Giallo Arancio", "072", {255, 160, 40}},
    {"Giallo Brillante", "074", {255, 210, 40}},
    {"Cadmium Free Giallo Chiaro", "077", {255, 224, 60}},
    {"Cadmium Free Giallo Medio", "078", {255, 200, 30}},
    {"Cadmium Free Giallo Scuro", "079", {255, 170, 20}},
    {"Giallo Fluorescente", "095", {255, 255, 0}},
    {"Giallo Limone", "100", {255, 236, 0}},
    {"Giallo Di Marte", "102", {210, 160, 60}},
    {"Giallo Di Napoli Chiaro", "105", {255, 225, 150}},
    {"Giallo Di Napoli Rossastro", "106", {240, 200, 130}},
    {"Giallo Di Napoli Scuro", "107", {230, 180, 90}},
    {"Giallo Perm. Limone", "112", {255, 225, 30}},
    {"Giallo Perm. Medio", "113", {255, 200, 0}},
    {"Giallo Perm. Scuro", "114", {255, 180, 0}},
    {"Giallo Primario", "116", {255, 200, 0}},
    {"Giallo Oro", "117", {240, 180, 50}},
    {"Giallo Verdastro", "120", {200, 210, 40}},
    {"Giallo Trasparente", "122", {250, 210, 40}},
    {"Ocra Gialla", "131", {201, 158, 58}},
    {"Ocra D'oro", "134", {210, 150, 50}},
    {"Oro Chiaro", "137", {220, 180, 90}},
    {"Oro Scuro", "151", {180, 140, 60}},
    {"Terra Di Siena Naturale", "161", {165, 108, 45}},
    {"Carminio", "166", {170, 30, 55}},
    {"Cremisi Quinacridone", "170", {130, 20, 60}},
    {"Lacca Cremisi", "174", {130, 30, 40}},
    {"Lacca Di Garanza Chiara", "175", {170, 40, 60}},
    {"Lacca Quinacridone", "180", {180, 25, 55}},
    {"Lacca Magenta", "183", {190, 40, 110}},
    {"Magenta Quinacridone", "186", {195, 15, 100}},
    {"Ocra Rossa", "191", {170, 75, 55}},
    {"Rame", "200", {184, 115, 51}},
    {"Rosa Di Venezia Chiaro", "209", {250, 200, 200}},
    {"Rosa Di Venezia", "210", {240, 160, 150}},
    {"Rosa Quinacridone", "212", {220, 90, 130}},
    {"Lacca Rosa Di Provenza", "213", {230, 140, 160}},
    {"Rosa Quinacridone Chiaro", "214", {240, 150, 180}},
    {"Rosa Fluorescente", "215", {255, 80, 150}},
    {"Cadmium Free Rosso Chiaro", "222", {220, 55, 40}},
    {"Cadmium Free Rosso Medio", "225", {200, 30, 30}},
    {"Cadmium Free Rosso Scuro", "227", {170, 20, 30}},
    {"Rosso Di Marte", "248", {140, 40, 40}},
    {"Rosso Perm. Chiaro", "251", {220, 50, 40}},
    {"Rosso Perm. Scuro", "253", {170, 20, 30}},
    {"Rosso Primario Magenta", "256", {200, 0, 95}},
    {"Rosso Pyrrolo", "257", {220, 40, 40}},
    {"Rosso Quinacridone", "258", {180, 30, 55}},
    {"Rosso Permanente Medio", "259", {200, 30, 35}},
    {"Sangue Di Drago", "270", {150, 30, 30}},
    {"Scarlatto", "274", {220, 40, 30}},
    {"Terra Di Siena Bruciata", "278", {111, 48, 16}},
    {"Vermiglione Imit.", "280", {220, 60, 40}},
    {"Verde Brillante Chiaro", "303", {110, 200, 140}},
    {"Verde Permanente Giallastro", "320", {130, 170, 60}},
    {"Verde Ftalo", "321", {10, 90, 70}},
    {"Verde Giallastro", "323", {140, 180, 60}},
    {"Verde Fluorescente", "326", {60, 255, 80}},
    {"Verde Oliva", "331", {90, 110, 50}},
    {"Verde Oro", "333", {140, 150, 40}},
    {"Verde Perm. Chiaro", "339", {60, 150, 90}},
    {"Verde Per. Scuro", "340", {30, 90, 50}},
    {"Verde Turchese", "350", {40, 160, 150}},
    {"Verde Smeraldo (Paolo Veronese)", "356", {30, 130, 90}},
    {"Blu Ftalo", "378", {20, 40, 140}},
    {"Blu Di Manganese Imit.", "385", {40, 90, 170}},
    {"Blu Oltremare Chiaro", "391", {60, 90, 180}},
    {"Blu Oltremare Scuro", "392", {30, 40, 130}},
    {"Blu Primario Cyano", "400", {0, 140, 200}},
    {"Blu Di Prussia", "402", {11, 42, 74}},
    {"Blu Grigio", "407", {90, 110, 140}},
    {"Blu Verde", "409", {30, 100, 150}},
    {"Turchese", "430", {40, 170, 180}},
    {"Blu Ftalocianina", "431", {15, 60, 140}},
    {"Violetto Oltremare", "440", {90, 60, 140}},
    {"Oltremare Violetto Bluastro", "441", {70, 50, 130}},
    {"Violetto Perm. Rossastro Chiaro", "462", {160, 80, 150}},
    {"Bronzo", "475", {140, 100, 60}},
    {"Terra D'ombra Bruciata", "492", {62, 42, 29}},
    {"Terra D'ombra Naturale", "493", {90, 75, 54}},
    {"Grigio Caldo", "507", {150, 140, 130}},
    {"Grigio Freddo", "510", {140, 145, 150}},
    {"Grigio Scuro", "511", {90, 90, 90}},
    {"Grigio Di Payne", "514", {60, 70, 90}},
    {"Nero Di Carbonio", "537", {15, 15, 15}},
    {"Nero Di Marte", "540", {25, 20, 15}},
};

// Two rows share each source line, so indexes run left to right and then down: Titanium White is
// 0, Zinc White 1, Buff Titanium 2. Reflowing the lines is harmless as long as that reading order
// stays.
const Row GENERIC_30[] = {
    {"Titanium White", "", {244, 244, 238}}, {"Zinc White", "", {252, 252, 248}},
    {"Buff Titanium", "", {217, 201, 168}},  {"Naples Yellow", "", {232, 198, 121}},
    {"Lemon Yellow", "", {255, 230, 12}},    {"Cadmium Yellow", "", {255, 204, 0}},
    {"Yellow Ochre", "", {204, 153, 51}},    {"Raw Sienna", "", {181, 115, 68}},
    {"Cadmium Orange", "", {230, 112, 51}},  {"Vermillion", "", {220, 64, 34}},
    {"Cadmium Red", "", {200, 30, 30}},      {"Indian Red", "", {142, 56, 38}},
    {"Alizarin Crimson", "", {128, 20, 45}}, {"Quinacridone Magenta", "", {177, 31, 101}},
    {"Cobalt Violet", "", {106, 56, 120}},   {"Dioxazine Purple", "", {70, 34, 92}},
    {"Ultramarine Blue", "", {26, 45, 126}}, {"Cobalt Blue", "", {30, 79, 176}},
    {"Cerulean Blue", "", {44, 111, 181}},   {"Phthalo Blue", "", {26, 63, 126}},
    {"Prussian Blue", "", {15, 45, 82}},     {"Phthalo Green", "", {20, 74, 51}},
    {"Viridian", "", {30, 110, 84}},         {"Hooker's Green", "", {56, 101, 70}},
    {"Sap Green", "", {79, 122, 46}},        {"Burnt Sienna", "", {122, 54, 34}},
    {"Burnt Umber", "", {74, 46, 31}},       {"Raw Umber", "", {94, 74, 48}},
    {"Payne's Grey", "", {44, 55, 68}},      {"Mars Black", "", {26, 26, 26}},
};

// Taking the table by reference to array lets the compiler deduce N from it, 25 for the Polycolor
// table, so no row count is passed or kept in step by hand. A plain pointer to rows would not
// match this parameter. One brand is applied to all the rows.
template <size_t N>
Palette make(const char* name, const char* brand, const Row (&rows)[N]) {
  // Starts from Palette's defaults; just the name and the paints are set below.
  Palette pal;
  pal.name = name;
  pal.paints.reserve(N);
  // Also positional, but not in Row's order: the brand goes between the name and the code.
  // Appending in table order makes a paint's index in the palette equal to its row index.
  for (const Row& r : rows) pal.paints.push_back(AcrylicPaint{r.name, brand, r.code, r.rgb});
  return pal;
}

}  // namespace

// The 25 in the title is plain text, not derived from the table, so adding or removing a row means
// editing it too.
Palette builtin_maimeri_polycolor() {
  return make("Maimeri Polycolor (set of 25)", "Maimeri Polycolor", MAIMERI_POLYCOLOR);
}

// Here the title and the brand differ: the size and the count of 98 appear in the title alone,
// while each paint carries the shorter brand. The count must be kept equal to the number of rows
// by hand.
Palette builtin_maimeri_acrilico_200ml() {
  return make("Maimeri Acrilico 200ml (full kit, 98)", "Maimeri Acrilico", MAIMERI_ACRILICO_200ML);
}

Palette builtin_generic() { return make("Generic multi-brand (30)", "", GENERIC_30); }

// Sets nothing itself, so the "Custom" name and the empty paint list promised in the header rest
// on Palette's own defaults. Changing those defaults changes this palette.
Palette empty_custom() { return Palette{}; }

// Scans the few entries in order and compares the key's text exactly, case included: "generic"
// finds a palette, while "Generic" or the title "Generic multi-brand (30)" does not.
std::optional<Palette> builtin_palette(const std::string& key) {
  for (const BuiltinPalette& b : BUILTIN_PALETTES) {
    // The builder runs only once its key has matched, so the other palettes are not built along
    // the way.
    if (key == b.key) return b.make();
  }
  // An unknown or empty key ends here. This differs from "custom", which returns a palette that is
  // present but has no paints, so callers should test the optional and not the paint count.
  return std::nullopt;
}

}  // namespace tessaro
