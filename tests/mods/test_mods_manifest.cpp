// manifest.toml: every section and field, and each check's message.
#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "mods/mods_manifest.h"
#include "mods_test_util.h"

namespace {

// A well-formed digest: 64 lower-case hex digits. The parser checks only the form here, as no ROM
// is involved; the same length in upper case is refused in the Messages test.
const std::string SHA(64, 'a');

// The smallest manifest that passes: package fields, one target, one feature.
std::string base(const std::string& package_extra = "", const std::string& sections = "") {
    return "format_version = 1\n"
           "id = \"pkg\"\n"
           "version = \"1.0\"\n"
           "name = \"Package\"\n" +
           package_extra +
           "[[target]]\n"
           "game_id = \"amber\"\n"
           "rom_sha256 = \"" + SHA + "\"\n"
           "[[feature]]\n"
           "id = \"f\"\n"
           "name = \"Feature\"\n" +
           sections;
}

// Result of one parse. The error text is meaningful when ok is false, and the record m is worth
// reading when ok is true.
struct Parsed {
    bool ok;
    std::string error;
    PackageManifest m;
};

// Each call parses into a new record, so no list entry or field carries over from one case to the
// next.
Parsed parse(const std::string& text) {
    Parsed p;
    p.ok = mods_parse_manifest_text(text, &p.m, &p.error);
    return p;
}

}  // namespace

TEST(ModsManifest, WholeManifestFillsEveryRecord) {
    // The first argument adds package fields and the second continues feature "f" before opening
    // other sections. The order matters: each option.choice belongs to the option above it, and
    // plugins follow the feature they name.
    const std::string text = base(
        "author = \"Me\"\ndescription = \"d # not a comment\" # a comment\nlicense = \"MIT\"\n"
        "resolver = \"declarative\"\nsave_compatibility = \"whatever\"\nname = \"Renamed\"\n",
        "description = \"fd\"\ngroup = \"Looks\"\ndefault_enabled = true\npresentation_only = true\n"
        "[[plugin]]\nfeature = \"f\"\nid = \"widescreen\"\n"
        "[[plugin]]\nfeature = \"f\"\nid = \"widescreen\"\n"
        "[[option]]\nfeature = \"f\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"b\"\n"
        "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n"
        "[[option.choice]]\nvalue = \"b\"\nlabel = \"B\"\n"
        "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\ndefault = 3\nmin = -4\nmax = 10\n"
        "[[option]]\nfeature = \"f\"\nid = \"flag\"\nlabel = \"Flag\"\ndefault = true\n"
        "[[external_rom]]\nfeature = \"f\"\nid = \"rom\"\nlabel = \"ROM\"\nformat = \"n64\"\nsize = 4\nrequired = false\n"
        "normalized_sha256 = \"" + SHA + "\"\nshared_key = \"n64-rom\"\n"
        "[[resource]]\nfeature = \"f\"\nid = \"dir\"\nlabel = \"Dir\"\nformat = \"directory\"\n"
        "[[resource]]\nfeature = \"f\"\nid = \"any\"\nlabel = \"Any\"\n"
        "[[patch]]\nfeature = \"f\"\nid = \"fix\"\nfile = \"patches/fix.bps\"\ntarget_sha256 = \"" + SHA + "\"\n"
        "[[variant]]\nfeature = \"f\"\nid = \"v\"\nmodule = \"main\"\nselector_order = -3\n"
        "selector_wram = \"0x1FFFF=255\"\nboot_pokes = \" 0x7E0010=1, ,010=0x2 ,\"\nboot_entry = \"0x008000\"\n"
        "source_rom = \"rom\"\npatch = \"fix\"\n");
    const Parsed p = parse(text);
    ASSERT_TRUE(p.ok) << p.error;
    const PackageManifest& m = p.m;
    EXPECT_EQ(m.format_version, 1);
    EXPECT_EQ(m.name, "Renamed") << "a repeated key replaces";
    // A # inside quotes is text, while the one after the closing quote starts a comment that is
    // dropped.
    EXPECT_EQ(m.description, "d # not a comment");
    EXPECT_EQ(m.license, "MIT");
    ASSERT_EQ(m.features.size(), 1u);
    EXPECT_EQ(m.features[0].group, "Looks");
    EXPECT_TRUE(m.features[0].default_enabled);
    EXPECT_TRUE(m.features[0].presentation_only);
    EXPECT_EQ(m.features[0].plugin_ids, (std::vector<std::string>{"widescreen", "widescreen"}))
        << "one plugin may be listed twice";
    ASSERT_EQ(m.options.size(), 3u);
    EXPECT_EQ(m.options[0].type, MOD_OPTION_CHOICE);
    ASSERT_EQ(m.options[0].choices.size(), 2u);
    EXPECT_EQ(m.options[0].choices[1].label, "B");
    EXPECT_EQ(m.options[1].default_value, "3") << "a bare integer default becomes its text";
    EXPECT_EQ(m.options[1].min, -4);
    // This option gives no type, so it is read as a boolean, and its bare true is stored as text
    // like the integer default.
    EXPECT_EQ(m.options[2].default_value, "true");
    // The external_rom section and both resource sections land in this one list, in the order they
    // were written.
    ASSERT_EQ(m.resources.size(), 3u);
    // The manifest gives no patterns for this ROM; these and the description below follow from
    // format = "n64".
    EXPECT_EQ(m.resources[0].file_patterns, "*.z64,*.v64,*.n64");
    EXPECT_EQ(m.resources[0].file_description, "Nintendo 64 ROM");
    EXPECT_FALSE(m.resources[0].required);
    EXPECT_EQ(m.resources[0].size, 4);
    EXPECT_EQ(m.resources[1].file_patterns, "") << "a folder keeps empty patterns";
    EXPECT_EQ(m.resources[1].file_description, "");
    // With no format given, the patterns fall back to a match for any file, unlike the folder
    // above, which has none.
    EXPECT_EQ(m.resources[2].file_patterns, "*");
    EXPECT_EQ(m.resources[2].file_description, "Owner resource");
    EXPECT_TRUE(m.resources[2].required) << "required by default";
    ASSERT_EQ(m.variants.size(), 1u);
    const ModVariant& v = m.variants[0];
    // Neither the display name nor the save namespace is in the text, so both fall back to the
    // variant's id.
    EXPECT_EQ(v.display_name, "v");
    EXPECT_EQ(v.save_namespace, "v");
    EXPECT_EQ(v.selector_order, -3);
    EXPECT_TRUE(v.selector_wram_set);
    // 0x1FFFF is the last offset in the console's 128 KiB of work RAM and 255 the largest byte, so
    // both halves of the pair sit at their upper limit. The Messages test covers 0x20000 and 256,
    // one step past each.
    EXPECT_EQ(v.selector_wram_address, 0x1FFFFu);
    EXPECT_EQ(v.selector_wram_value, 255);
    // The text " 0x7E0010=1, ,010=0x2 ," splits at its commas into four pieces. The second and the
    // last are blank and dropped; the other two parse despite the spaces around them.
    ASSERT_EQ(v.boot_pokes.size(), 2u) << "empty pieces are skipped";
    EXPECT_EQ(v.boot_pokes[0].address, 0x7E0010u);
    EXPECT_EQ(v.boot_pokes[1].address, 8u) << "010 is octal";
    EXPECT_EQ(v.boot_pokes[1].value, 2);
    // The entry is quoted in this manifest; the Messages test gives it as a bare number, so both
    // spellings are accepted.
    EXPECT_EQ(v.boot_entry, 0x8000u);
    EXPECT_EQ(m.patches.at(0).file, "patches/fix.bps");
}

// Each case adds lines to a manifest that passes, so the added text alone decides the result.
// Errors in a line or field carry a line number, while checks on a finished record name the
// section, option or variant instead.
TEST(ModsManifest, Messages) {
    const std::string opt = "[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"Speed\"\n";
    const std::string res = "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\n";
    // Cases append a second module line to this variant to blank it: the repeated key replaces
    // "main" with an empty value, which is then refused.
    const std::string var = "[[variant]]\nfeature = \"f\"\nid = \"v\"\nmodule = \"main\"\n";
    // Incomplete on its own, since a patch needs a file; the cases that should pass add one.
    const std::string pat = "[[patch]]\nfeature = \"f\"\nid = \"p\"\n";
    struct Case { std::string text; const char* error; };   // null: passes
    // Some results rest on defaults. An option without a default holds "false": it passes as a
    // boolean, matches a choice whose value is "false", and fails as an integer, reported as out
    // of range. A plugin with neither feature nor id passes, but one naming a feature declared
    // further down is refused. A variant id must be unique across the whole package, so "v" under
    // feature "g" still clashes with "v" under "f".
    const Case cases[] = {
        {base(), nullptr},
        // Lines and sections.
        {base("[package]\n"), "invalid manifest line 5"},
        {"# c\n\nformat_version = 1\nstray\n", "invalid manifest line 4"},
        {base("", "[[bogus]]\n"), "unsupported manifest section [[bogus]]"},
        {base("", "[[]]\n"), "unsupported manifest section [[]]"},
        {"format_version = 1\n[[option.choice]]\n", "option.choice appears before option"},
        {base("flavour = \"x\"\n"), "invalid or unsupported manifest field 'flavour' on line 5"},
        // Package fields.
        {"format_version = 2\n", "invalid or unsupported manifest field 'format_version' on line 1"},
        {"format_version = \"1\"\n", "invalid or unsupported manifest field 'format_version' on line 1"},
        {base("resolver = \"greedy\"\n"), "invalid or unsupported manifest field 'resolver' on line 5"},
        {base("name = \"a\\qb\"\n"), "invalid or unsupported manifest field 'name' on line 5"},
        {base().substr(base().find('\n') + 1), "manifest is missing required package fields"},
        {"format_version = 1\nid = \"pkg\"\nversion = \"1\"\nname = \"n\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n",
         "manifest is missing required package fields"},
        {base("id = \"Pkg\"\n"), "manifest is missing required package fields"},
        // Targets and features.
        {base("", "[[target]]\ngame_id = \"g\"\nrom_sha256 = \"" + std::string(64, 'A') + "\"\n"),
         "manifest has an invalid target"},
        {base("", "[[target]]\nrom_sha256 = \"" + SHA + "\"\n"), "manifest has an invalid target"},
        {base("", "[[feature]]\nid = \"f\"\nname = \"again\"\n"), "manifest has an invalid or duplicate feature"},
        {base("", "[[feature]]\nid = \"g\"\n"), "manifest has an invalid or duplicate feature"},
        {base("", "[[feature]]\nid = \"g\"\nname = \"G\"\ndefault_enabled = yes\n"),
         "invalid or unsupported manifest field 'default_enabled' on line 14"},
        // Options.
        {base("", opt), nullptr},
        {base("", opt + "default = \"True\"\n"), "Speed must be true or false"},
        {base("", opt + "type = \"choice\"\n"), "Speed has an unknown choice"},
        {base("", opt + "type = \"choice\"\n[[option.choice]]\nvalue = \"false\"\n"),
         "choice option has no valid choices"},
        {base("", opt + "type = \"choice\"\n[[option.choice]]\nvalue = \"false\"\nlabel = \"Off\"\n"), nullptr},
        {base("", opt + "type = \"integer\"\n"), "Speed is outside its allowed range"},
        {base("", opt + "type = \"integer\"\ndefault = 1\n"), nullptr},
        {base("", opt + "type = \"float\"\n"), "invalid or unsupported manifest field 'type' on line 15"},
        {base("", opt + "default = 1.5\n"), "invalid or unsupported manifest field 'default' on line 15"},
        {base("", opt + opt), "manifest has an invalid option"},
        {base("", "[[option]]\nfeature = \"nope\"\nid = \"o\"\nlabel = \"L\"\n"), "manifest has an invalid option"},
        {base("", "[[option]]\nfeature = \"f\"\nid = \"o\"\n"), "manifest has an invalid option"},
        // Plugins.
        {base("", "[[plugin]]\nfeature = \"later\"\nid = \"x\"\n[[feature]]\nid = \"later\"\nname = \"L\"\n"),
         "plugin has an invalid feature or id"},
        {base("", "[[plugin]]\nfeature = \"f\"\nid = \"X\"\n"), "plugin has an invalid feature or id"},
        {base("", "[[plugin]]\n[[plugin]]\n"), nullptr},
        {base("", "[[plugin]]\nname = \"x\"\n"), "invalid or unsupported manifest field 'name' on line 12"},
        // Resources.
        {base("", res), nullptr},
        {base("", res + "size = 0\n"), "invalid or unsupported manifest field 'size' on line 15"},
        {base("", res + "shared_key = \"Bad\"\n"), "manifest has an invalid shared resource key or sha256"},
        {base("", res + "normalized_sha256 = \"abc\"\n"), "manifest has an invalid shared resource key or sha256"},
        {base("", res + res), "manifest has an invalid resource"},
        {base("", res + "normalized_sha1 = \"" + std::string(40, 'g') + "\"\n"),
         "manifest has an invalid resource sha1"},
        {base("", res + "normalized_sha1 = \"" + std::string(40, 'f') + "\"\n"), nullptr},
        {base("", res + "sha256 = \"" + SHA + "0\"\n"), "manifest has an invalid resource sha256"},
        // Patches.
        {base("", pat + "file = \"a.ips\"\n"), nullptr},
        {base("", pat), "manifest has an invalid patch"},
        {base("", pat + "file = \"../a.ips\"\n"), "manifest has an invalid patch"},
        {base("", pat + "file = \"\\\\a.ips\"\n"), "manifest has an invalid patch"},
        {base("", pat + "file = \"C:a.ips\"\n"), "manifest has an invalid patch"},
        {base("", pat + "file = \"a.ips\"\ntarget_sha256 = \"x\"\n"), "manifest has an invalid patch target_sha256"},
        // Variants.
        {base("", var), nullptr},
        {base("", var + "module = \"\"\n"), "manifest has an invalid or duplicate variant"},
        {base("", "[[feature]]\nid = \"g\"\nname = \"G\"\n" + var + "feature = \"g\"\n" + var),
         "manifest has an invalid or duplicate variant"},
        {base("", var + "save_namespace = \"../../x\"\n"), "manifest has an invalid or duplicate variant"},
        {base("", var + "save_namespace = \"..\"\n"), "manifest has an invalid or duplicate variant"},
        {base("", var + "save_namespace = \"a\\\\b\"\n"), "manifest has an invalid or duplicate variant"},
        {base("", var + "save_namespace = \"a\\tb\"\n"), "manifest has an invalid or duplicate variant"},
        {base("", var + "save_namespace = \"My saves\"\n"), nullptr},
        {base("", var + "selector_wram = \"0x20000=1\"\n"),
         "invalid or unsupported manifest field 'selector_wram' on line 15"},
        {base("", var + "selector_wram = \"0x10\"\n"),
         "invalid or unsupported manifest field 'selector_wram' on line 15"},
        {base("", var + "selector_wram = \"0x10=256\"\n"),
         "invalid or unsupported manifest field 'selector_wram' on line 15"},
        {base("", var + "boot_pokes = \"1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8\"\n"), nullptr},
        {base("", var + "boot_pokes = \"1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,9=9\"\n"),
         "invalid or unsupported manifest field 'boot_pokes' on line 15"},
        {base("", var + "boot_pokes = \"0x1000000=1\"\n"),
         "invalid or unsupported manifest field 'boot_pokes' on line 15"},
        {base("", var + "boot_entry = 0xFFFFFF\n"), nullptr},
        {base("", var + "boot_entry = 0x1000000\n"), "invalid or unsupported manifest field 'boot_entry' on line 15"},
        {base("", var + "boot_entry = -1\n"), "invalid or unsupported manifest field 'boot_entry' on line 15"},
        {base("", var + "source_rom = \"r\"\n"),
         "variant 'v' names a source_rom that is not an external_rom of its feature"},
        {base("", res + var + "source_rom = \"r\"\n"), nullptr},
        {base("", var + "patch = \"p\"\n"), "variant 'v' names a patch that is not declared by its feature"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.text);
        // A null error marks a text that must parse; it has to be tested first, because the
        // comparison below needs a real string.
        if (!c.error) {
            EXPECT_TRUE(p.ok) << p.error << "\n" << c.text;
        } else {
            EXPECT_FALSE(p.ok) << c.text;
            // The whole message is compared, line number included, so a case also fails when a
            // different check refuses the text first. The manifest text is printed because the
            // cases have no names.
            EXPECT_EQ(p.error, c.error) << c.text;
        }
    }
}

// Each list holds at most MOD_MANIFEST_MAX_ENTRIES entries: the limit itself
// parses, one more is refused by name. (Without a limit 30,000 features
// took over a second to check on every start.)
TEST(ModsManifest, ListLimits) {
    // The expected message at the end of this test spells the limit as 4096, so a change to the
    // constant needs a change there too.
    const size_t n = MOD_MANIFEST_MAX_ENTRIES;
    // Joins count generated sections into one text. The generators capture nothing and are turned
    // into plain function pointers by the leading +, which is what this parameter accepts.
    auto repeat = [](size_t count, const std::string& (*one)(size_t, std::string&)) {
        std::string out, scratch;
        // Each generator overwrites scratch and returns a reference to it, so its text must be
        // appended before the next call. The buffer lives here, which keeps that reference valid
        // after the generator returns.
        for (size_t i = 0; i < count; ++i) out += one(i, scratch);
        return out;
    };
    // The base manifest already has one target and one feature.
    const auto feature = +[](size_t i, std::string& s) -> const std::string& {
        // The ids run g0, g1 and so on, clear of each other and of the base feature "f"; a repeat
        // would be refused as a duplicate and hide the limit.
        return s = "[[feature]]\nid = \"g" + std::to_string(i) + "\"\nname = \"G\"\n";
    };
    const auto target = +[](size_t, std::string& s) -> const std::string& {
        // Every target is identical, which the parser accepts: targets need no unique id, so the
        // index is ignored.
        return s = "[[target]]\ngame_id = \"amber\"\nrom_sha256 = \"" + SHA + "\"\n";
    };
    const auto option = +[](size_t i, std::string& s) -> const std::string& {
        // All of these hang on feature "f" from the base manifest, so the number of features stays
        // at one while the options grow.
        return s = "[[option]]\nfeature = \"f\"\nid = \"o" + std::to_string(i) + "\"\nlabel = \"O\"\n";
    };
    const auto choice = +[](size_t i, std::string& s) -> const std::string& {
        // Choices attach to the option before them, so these are used only behind choice_head, and
        // the limit they reach is that of a single option.
        return s = "[[option.choice]]\nvalue = \"c" + std::to_string(i) + "\"\nlabel = \"C\"\n";
    };
    // An empty plugin section is valid and still counts towards the limit, so the shortest
    // possible text will do.
    const auto plugin = +[](size_t, std::string& s) -> const std::string& { return s = "[[plugin]]\n"; };
    const auto resource = +[](size_t i, std::string& s) -> const std::string& {
        return s = "[[resource]]\nfeature = \"f\"\nid = \"r" + std::to_string(i) + "\"\nlabel = \"R\"\n";
    };
    const auto variant = +[](size_t i, std::string& s) -> const std::string& {
        return s = "[[variant]]\nfeature = \"f\"\nid = \"v" + std::to_string(i) + "\"\nmodule = \"main\"\n";
    };
    const auto patch = +[](size_t i, std::string& s) -> const std::string& {
        // Patches may share a file; only the ids have to differ.
        return s = "[[patch]]\nfeature = \"f\"\nid = \"p" + std::to_string(i) + "\"\nfile = \"a.ips\"\n";
    };
    // The default names the first generated choice, c0. Left out, the default would be "false",
    // which matches none of them, and the text at the limit would fail for that reason.
    const std::string choice_head = "[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"O\"\ntype = \"choice\"\n"
                                    "default = \"c0\"\n";
    // The two texts of a case differ by exactly one entry, so a pass followed by a refusal can
    // only come from the count.
    struct Case {
        const char* what;
        std::string at_limit, over_limit;
    } cases[] = {
        {"features", base("", repeat(n - 1, feature)), base("", repeat(n, feature))},
        {"targets", base("", repeat(n - 1, target)), base("", repeat(n, target))},
        {"options", base("", repeat(n, option)), base("", repeat(n + 1, option))},
        {"choices in one option", base("", choice_head + repeat(n, choice)),
         base("", choice_head + repeat(n + 1, choice))},
        {"plugins", base("", repeat(n, plugin)), base("", repeat(n + 1, plugin))},
        {"resources", base("", repeat(n, resource)), base("", repeat(n + 1, resource))},
        {"variants", base("", repeat(n, variant)), base("", repeat(n + 1, variant))},
        {"patches", base("", repeat(n, patch)), base("", repeat(n + 1, patch))},
    };
    // The text at the limit is parsed first: it shows that the generated entries are valid in
    // themselves, which gives the refusal after it its meaning.
    for (const Case& c : cases) {
        const Parsed ok = parse(c.at_limit);
        EXPECT_TRUE(ok.ok) << c.what << ": " << ok.error;
        const Parsed over = parse(c.over_limit);
        EXPECT_FALSE(over.ok) << c.what;
        // The case label doubles as the end of the message, as in "manifest has more than 4096
        // choices in one option", so rewording a label breaks the comparison.
        EXPECT_EQ(over.error, "manifest has more than 4096 " + std::string(c.what)) << c.what;
    }
}

TEST(ModsManifest, Files) {
    TempDir dir;
    // This one path is rewritten for each size check below, so every parse sees the text written
    // last.
    const std::string path = dir.path + "/manifest.toml";
    write_file(path, base());
    PackageManifest m;
    std::string error;
    EXPECT_TRUE(mods_parse_manifest(path, &m, &error)) << error;

    // Each call gets its own record, so entries from an earlier parse cannot cause a duplicate or
    // fill in a missing field.
    PackageManifest m2;
    EXPECT_FALSE(mods_parse_manifest(dir.path + "/missing.toml", &m2, &error));
    // The same error string is passed to every call; a failing one replaces its text.
    EXPECT_EQ(error, "cannot open manifest: " + dir.path + "/missing.toml");

    // Exactly 1 MiB still reads (comment padding); one byte more is refused.
    std::string big = base();
    // The padding leaves room for two more bytes, the # and the newline, so the total is size + 1
    // + (limit - size - 2) + 1, exactly the limit.
    big += "#" + std::string(MOD_MANIFEST_MAX_BYTES - big.size() - 2, 'x') + "\n";
    // Checks that arithmetic first, since both size checks below mean nothing if the text misses
    // the limit.
    ASSERT_EQ(big.size(), MOD_MANIFEST_MAX_BYTES);
    write_file(path, big);
    PackageManifest m3;
    EXPECT_TRUE(mods_parse_manifest(path, &m3, &error)) << error;
    // The extra byte is a blank line, which the parser accepts anywhere, so size is the only
    // reason left to refuse.
    write_file(path, big + "\n");
    PackageManifest m4;
    EXPECT_FALSE(mods_parse_manifest(path, &m4, &error));
    EXPECT_EQ(error, "manifest is too large: " + path);

    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // does here. The reader must therefore turn it down without waiting.
    const std::string fifo = dir.path + "/fifo.toml";
    // Mode 0600 lets the owner read it, so the refusal is due to the kind of file and not to its
    // permissions.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    PackageManifest m5;
    EXPECT_FALSE(mods_parse_manifest(fifo, &m5, &error)) << "a FIFO must not hang the reader";
    // The FIFO exists, yet it is reported in the same words as a missing file.
    EXPECT_EQ(error, "cannot open manifest: " + fifo);
}
