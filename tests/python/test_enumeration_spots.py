"""Spot checks of the enumerations against values written out by hand.

The main enumeration suite compares the module with the API catalogue it is
generated from, so a wrong catalogue entry passes there. The rows below are
copied from the library's documented lists, not from the catalogue: a few
enumerations per namespace, the largest ones, every flag enumeration,
aliases and negative values.
"""
import enum
import importlib
import pickle
import sys
import unittest

import support  # noqa: F401  (checks the tree's environment)

import ardvel.inkmere as inkmere

PACKAGE = "ardvel.inkmere"


def tag(code):
    """A four-letter OpenType tag packed first letter highest."""
    a, b, c, d = code.encode("ascii")
    return a << 24 | b << 16 | c << 8 | d


def scripts(text):
    return tuple((name, tag(code)) for name, code in (item.split() for item in text.split(",")))


# (module, name, flags, names with aliases, (NAME, value) pairs, first names,
# last names). The pairs are looked up by name; first and last are the ends of
# the definition order, aliases included.
CASES = (
    # The root namespace.
    ("", "StyleIdentifier", False, 378,
     (("BOOK_TITLE", 264), ("NORMAL", 0), ("HEADING9", 9), ("TOC_HEADING", 266), ("MENTION", 372),
      ("LIST_TABLE7_COLORFUL_ACCENT6", 370), ("USER", 4094), ("NIL", 12287)),
     ("BOOK_TITLE", "COMMENT_REFERENCE", "DEFAULT_PARAGRAPH_FONT", "EMPHASIS"),
     ("HASHTAG", "UNRESOLVED_MENTION", "USER", "NIL")),
    ("", "NumberStyle", False, 62, (("ARABIC", 0), ("UPPERCASE_RUSSIAN", 59), ("NONE", 255), ("CUSTOM", 65280)),
     ("ARABIC", "UPPERCASE_ROMAN"), ("UPPERCASE_RUSSIAN", "NONE", "CUSTOM")),
    ("", "TextureIndex", False, 54,
     (("TEXTURE_10_PERCENT", 3), ("TEXTURE_12PT5_PERCENT", 37), ("TEXTURE_NONE", 0), ("TEXTURE_NIL", 65535)),
     ("TEXTURE_10_PERCENT", "TEXTURE_12PT5_PERCENT"), ("TEXTURE_VERTICAL", "TEXTURE_NIL")),
    ("", "SaveFormat", False, 42, (("UNKNOWN", 0), ("PDF", 40), ("DOCLING", 81), ("WEB_P", 107)),
     ("UNKNOWN", "DOC"), ("EPS", "WEB_P")),
    ("", "LoadFormat", False, 28, (("AUTO", 0), ("MS_WORKS", 8), ("XML", 65), ("UNKNOWN", 255)),
     ("AUTO", "MS_WORKS"), ("XML", "UNKNOWN")),
    ("", "NodeType", False, 39, (("ANY", 0), ("OFFICE_MATH", 35), ("NULL", 38)), ("ANY", "DOCUMENT"), ("SYSTEM", "NULL")),
    ("", "BorderType", False, 9, (("NONE", -1), ("BOTTOM", 0), ("DIAGONAL_UP", 7)), ("NONE", "BOTTOM"), ("DIAGONAL_UP",)),
    ("", "ProtectionType", False, 5, (("ALLOW_ONLY_REVISIONS", 0), ("READ_ONLY", 3), ("NO_PROTECTION", -1)),
     ("ALLOW_ONLY_COMMENTS", "ALLOW_ONLY_FORM_FIELDS", "ALLOW_ONLY_REVISIONS"), ("READ_ONLY", "NO_PROTECTION")),
    ("", "EditorType", False, 9, (("UNSPECIFIED", 0), ("OWNERS", 7), ("DEFAULT", 0)), ("UNSPECIFIED",), ("OWNERS", "DEFAULT")),
    ("", "PageVerticalAlignment", False, 4, (("BOTTOM", 3), ("TOP", 0)), ("BOTTOM", "CENTER", "JUSTIFY", "TOP"), ()),
    ("", "Underline", False, 18, (("DASH_LONG", 39), ("DASH_LONG_HEAVY", 55), ("WAVY_DOUBLE", 43)),
     ("NONE", "SINGLE", "WORDS", "DOUBLE", "DOTTED", "THICK", "DASH", "DASH_LONG"), ("WAVY_HEAVY", "WAVY_DOUBLE")),
    ("", "TextOrientation", False, 6, (("UPWARD", 3), ("VERTICAL_ROTATED_FAR_EAST", 7)), ("HORIZONTAL", "DOWNWARD", "UPWARD"), ()),
    ("", "WatermarkLayout", False, 2, (("HORIZONTAL", 0), ("DIAGONAL", 315)), ("HORIZONTAL", "DIAGONAL"), ()),
    ("", "HtmlInsertOptions", True, 4, (("NONE", 0), ("USE_BUILDER_FORMATTING", 1), ("REMOVE_LAST_EMPTY_PARAGRAPH", 2),
                                         ("PRESERVE_BLOCKS", 4)), ("NONE", "USE_BUILDER_FORMATTING"), ("PRESERVE_BLOCKS",)),
    ("", "WarningType", True, 11,
     (("DATA_LOSS_CATEGORY", 255), ("DATA_LOSS", 1), ("MAJOR_FORMATTING_LOSS_CATEGORY", 65280),
      ("MINOR_FORMATTING_LOSS_CATEGORY", 16711680), ("FONT_EMBEDDING", 262144),
      ("UNEXPECTED_CONTENT_CATEGORY", 251658240), ("HINT", 268435456)),
     ("DATA_LOSS_CATEGORY", "DATA_LOSS"), ("UNEXPECTED_CONTENT", "HINT")),
    # ai
    ("ai", "Language", False, 304,
     (("AFRIKAANS", 54), ("AFRIKAANS_SOUTH_AFRICA", 1078), ("ARABIC", 1), ("ARABIC_QATAR", 16385),
      ("BOSNIAN_LATIN", 5146), ("URDU_INDIAN", 2080), ("ZULU", 1077)),
     ("AFRIKAANS", "AFRIKAANS_SOUTH_AFRICA", "ALBANIAN", "ALBANIAN_ALBANIA"), ("YIDDISH", "YORUBA", "ZULU")),
    ("ai", "AiModelType", False, 11, (("GPT_4O", 0), ("GEMINI_FLASH_LATEST", 4), ("GEMINI_PRO_LATEST", 6),
                                       ("CLAUDE_3_HAIKU", 11)),
     ("GPT_4O", "GPT_4O_MINI", "GPT_4_TURBO", "GPT_35_TURBO", "GEMINI_FLASH_LATEST", "GEMINI_PRO_LATEST"),
     ("CLAUDE_3_HAIKU",)),
    ("ai", "SummaryLength", False, 5, (("VERY_SHORT", 0), ("VERY_LONG", 4)), ("VERY_SHORT", "SHORT"), ("VERY_LONG",)),
    # bibliography
    ("bibliography", "SourceType", False, 17,
     (("ARTICLE_IN_A_PERIODICAL", 0), ("ART", 8), ("DOCUMENT_FROM_INTERNET_SITE", 9), ("MISC", 16)),
     ("ARTICLE_IN_A_PERIODICAL", "BOOK"), ("CASE", "MISC")),
    # buildingblocks
    ("buildingblocks", "BuildingBlockGallery", False, 39, (("ALL", 0), ("WATERMARKS", 37), ("DEFAULT", 0)),
     ("ALL", "AUTO_TEXT"), ("WATERMARKS", "DEFAULT")),
    ("buildingblocks", "BuildingBlockType", False, 9, (("NONE", 0), ("ALL", 7), ("DEFAULT", 0)), ("NONE",), ("ALL", "DEFAULT")),
    # comparing
    ("comparing", "Granularity", False, 2, (("CHAR_LEVEL", 0), ("WORD_LEVEL", 1)), ("CHAR_LEVEL", "WORD_LEVEL"), ()),
    ("comparing", "ComparisonTargetType", False, 2, (("CURRENT", 0), ("NEW", 1)), ("CURRENT", "NEW"), ()),
    # digitalsignatures: XML_D_SIG against XML_DSIG
    ("digitalsignatures", "DigitalSignatureType", False, 3, (("UNKNOWN", 0), ("CRYPTO_API", 1), ("XML_DSIG", 2)),
     ("UNKNOWN", "CRYPTO_API", "XML_DSIG"), ()),
    ("digitalsignatures", "XmlDsigLevel", False, 3, (("XML_D_SIG", 0), ("X_AD_ES_EPES", 1), ("X_AD_ES_T", 2)),
     ("XML_D_SIG", "X_AD_ES_EPES", "X_AD_ES_T"), ()),
    # drawing
    ("drawing", "ShapeType", False, 250,
     (("IMAGE", 75), ("TEXT_BOX", 202), ("GROUP", -1), ("OLE_OBJECT", -2), ("NON_PRIMITIVE", 0), ("RECTANGLE", 1),
      ("CLOUD", 211), ("CHART_X", 246), ("MIN_VALUE", -2)),
     ("IMAGE", "TEXT_BOX", "GROUP", "OLE_OBJECT", "OLE_CONTROL", "NON_PRIMITIVE", "RECTANGLE"),
     ("CHART_PLUS", "CHART_STAR", "CHART_X", "MIN_VALUE")),
    ("drawing", "VerticalAlignment", False, 8, (("NONE", 0), ("INLINE", -1), ("DEFAULT", 0)),
     ("NONE", "TOP"), ("OUTSIDE", "INLINE", "DEFAULT")),
    ("drawing", "HorizontalAlignment", False, 7, (("NONE", 0), ("DEFAULT", 0), ("OUTSIDE", 5)), ("NONE", "DEFAULT", "LEFT"), ()),
    ("drawing", "WrapType", False, 6, (("NONE", 3), ("INLINE", 0), ("THROUGH", 5)), ("NONE", "INLINE"), ("TIGHT", "THROUGH")),
    ("drawing", "FlipOrientation", True, 4, (("NONE", 0), ("HORIZONTAL", 1), ("VERTICAL", 2), ("BOTH", 3)),
     ("NONE", "HORIZONTAL", "VERTICAL", "BOTH"), ()),
    # drawing.charts: ChartSeriesType has PARETO_LINE, so its tail is one higher.
    ("drawing.charts", "ChartType", False, 42, (("AREA", 0), ("PARETO", 38), ("BOX_AND_WHISKER", 39), ("FUNNEL", 41)),
     ("AREA", "AREA_STACKED"), ("WATERFALL", "FUNNEL")),
    ("drawing.charts", "ChartSeriesType", False, 44, (("PARETO", 38), ("PARETO_LINE", 39), ("FUNNEL", 42),
                                                      ("REGION_MAP", 43)), ("AREA",), ()),
    ("drawing.charts", "ChartShapeType", False, 188, (("DEFAULT", 0), ("HOME_PLATE", 14), ("CHART_X", 187)),
     ("DEFAULT", "RECTANGLE", "ROUND_RECTANGLE"), ("CHART_STAR", "CHART_X")),
    ("drawing.charts", "MarkerSymbol", False, 12, (("DEFAULT", 0), ("NONE", 5), ("X", 11)), ("DEFAULT", "CIRCLE"), ("TRIANGLE", "X")),
    # drawing.ole: TEXTBOX without an underscore
    ("drawing.ole", "Forms2OleControlType", False, 15, (("OPTION_BUTTON", 0), ("TEXTBOX", 2), ("CHECK_BOX", 3), ("LIST_BOX", 14)),
     ("OPTION_BUTTON", "LABEL", "TEXTBOX"), ("FORM", "LIST_BOX")),
    # fields
    ("fields", "FieldType", False, 97, (("FIELD_NONE", 0), ("FIELD_CANNOT_PARSE", 1), ("FIELD_TOC", 13),
                                        ("FIELD_CITATION", 1980), ("FIELD_BIBLIOGRAPHY", 100500)),
     ("FIELD_NONE", "FIELD_CANNOT_PARSE"), ()),
    ("fields", "GeneralFormat", False, 56, (("NONE", 0), ("AIUEO", 1), ("DB_NUM4", 19), ("MERGE_FORMAT_INET", 55)),
     ("NONE", "AIUEO", "UPPERCASE_ALPHABETIC"), ("MERGE_FORMAT_INET",)),
    ("fields", "FieldUpdateCultureSource", False, 2, (("CURRENT_THREAD", 0), ("FIELD_CODE", 1)), ("CURRENT_THREAD", "FIELD_CODE"), ()),
    # fonts
    ("fonts", "EmbeddedFontStyle", True, 4, (("REGULAR", 0), ("BOLD", 1), ("ITALIC", 2), ("BOLD_ITALIC", 3)),
     ("REGULAR", "BOLD", "ITALIC", "BOLD_ITALIC"), ()),
    ("fonts", "FontFamily", False, 6, (("AUTO", 0), ("DECORATIVE", 5)), ("AUTO", "ROMAN", "SWISS"), ("DECORATIVE",)),
    ("fonts", "FontSourceType", False, 5, (("FONT_FILE", 0), ("FONT_STREAM", 4)), ("FONT_FILE", "FONTS_FOLDER"), ("FONT_STREAM",)),
    ("fonts", "FontPitch", False, 3, (("DEFAULT", 0), ("FIXED", 1), ("VARIABLE", 2)), ("DEFAULT", "FIXED", "VARIABLE"), ()),
    # layout: NOTE stands between ENDNOTE and HEADER_FOOTER
    ("layout", "LayoutEntityType", True, 14,
     (("NONE", 0), ("PAGE", 1), ("COLUMN", 2), ("ROW", 8), ("CELL", 16), ("LINE", 32), ("SPAN", 64), ("FOOTNOTE", 256),
      ("ENDNOTE", 512), ("NOTE", 16384), ("HEADER_FOOTER", 1024), ("TEXT_BOX", 2048), ("COMMENT", 4096),
      ("NOTE_SEPARATOR", 8192)),
     ("NONE", "PAGE", "COLUMN", "ROW", "CELL", "LINE", "SPAN", "FOOTNOTE", "ENDNOTE", "NOTE", "HEADER_FOOTER"),
     ("NOTE_SEPARATOR",)),
    ("layout", "RevisionColor", False, 28, (("AUTO", 0), ("GRAY25", 9), ("BY_AUTHOR", 27)), ("AUTO", "BLACK"), ("NO_HIGHLIGHT", "BY_AUTHOR")),
    # lists
    ("lists", "ListTemplate", False, 22, (("BULLET_DEFAULT", 0), ("BULLET_DISK", 0), ("BULLET_CIRCLE", 1),
                                          ("NUMBER_DEFAULT", 6), ("NUMBER_ARABIC_DOT", 6), ("OUTLINE_LEGAL", 14)),
     ("BULLET_DEFAULT", "BULLET_DISK", "BULLET_CIRCLE"), ()),
    ("lists", "ListLevelAlignment", False, 3, (("LEFT", 0), ("CENTER", 1), ("RIGHT", 2)), ("LEFT", "CENTER", "RIGHT"), ()),
    # loading
    ("loading", "EditingLanguage", False, 227,
     (("AFRIKAANS", 1078), ("ENGLISH_US", 1033), ("ENGLISH_UK", 2057), ("INUKTITUT_LATIN", 31837),
      ("INUKTITUT_SYLLABICS", 30813), ("KICHE", 31878), ("LOWER_SORBIAN", 31790),
      ("SPANISH_SPAIN_MODERN_SORT", 3082), ("SPANISH_SPAIN_TRADITIONAL_SORT", 1034), ("YORUBA", 1130)),
     ("AFRIKAANS", "ALBANIAN", "ALSATIAN", "AMHARIC", "ARABIC_ALGERIA"), ("YI", "YIDDISH", "YORUBA")),
    ("loading", "BlockImportMode", False, 2, (("MERGE", 0), ("PRESERVE", 1)), ("MERGE", "PRESERVE"), ()),
    ("loading", "ResourceType", False, 4, (("IMAGE", 0), ("DOCUMENT", 3)), ("IMAGE", "FONT", "CSS_STYLE_SHEET", "DOCUMENT"), ()),
    # lowcode
    ("lowcode", "SplitCriteria", False, 3, (("PAGE", 0), ("SECTION_BREAK", 1), ("STYLE", 2)), ("PAGE", "SECTION_BREAK", "STYLE"), ()),
    # mailmerging
    ("mailmerging", "MailMergeCleanupOptions", True, 8,
     (("NONE", 0), ("REMOVE_EMPTY_PARAGRAPHS", 1), ("REMOVE_UNUSED_REGIONS", 2), ("REMOVE_UNUSED_FIELDS", 4),
      ("REMOVE_CONTAINING_FIELDS", 8), ("REMOVE_STATIC_FIELDS", 16), ("REMOVE_EMPTY_TABLE_ROWS", 32),
      ("REMOVE_EMPTY_TABLES", 64)),
     ("NONE", "REMOVE_EMPTY_PARAGRAPHS"), ("REMOVE_EMPTY_TABLE_ROWS", "REMOVE_EMPTY_TABLES")),
    # markup
    ("markup", "SdtType", False, 17, (("NONE", 0), ("CHECKBOX", 13), ("ENTITY_PICKER", 16)), ("NONE", "BIBLIOGRAPHY"),
     ("REPEATING_SECTION_ITEM", "ENTITY_PICKER")),
    ("markup", "MarkupLevel", False, 5, (("UNKNOWN", 0), ("CELL", 4)), ("UNKNOWN", "INLINE", "BLOCK", "ROW", "CELL"), ()),
    # math: NONE is last and 30
    ("math", "MathObjectType", False, 31, (("O_MATH", 0), ("MATRIX", 19), ("SUPERSCRIPT", 29), ("NONE", 30)),
     ("O_MATH", "O_MATH_PARA", "ACCENT"), ("SUPERSCRIPT", "NONE")),
    # notes: no members 1 and 2
    ("notes", "EndnotePosition", False, 2, (("END_OF_SECTION", 0), ("END_OF_DOCUMENT", 3)), ("END_OF_SECTION", "END_OF_DOCUMENT"), ()),
    ("notes", "FootnoteType", False, 2, (("FOOTNOTE", 0), ("ENDNOTE", 1)), ("FOOTNOTE", "ENDNOTE"), ()),
    # properties
    ("properties", "DocumentSecurity", True, 5,
     (("NONE", 0), ("PASSWORD_PROTECTED", 1), ("READ_ONLY_RECOMMENDED", 2), ("READ_ONLY_ENFORCED", 4),
      ("READ_ONLY_EXCEPT_ANNOTATIONS", 8)), ("NONE", "PASSWORD_PROTECTED"), ("READ_ONLY_EXCEPT_ANNOTATIONS",)),
    ("properties", "PropertyType", False, 9, (("BOOLEAN", 0), ("BYTE_ARRAY", 7), ("OTHER", 8)), ("BOOLEAN", "DATE_TIME"), ("OTHER",)),
    # replacing
    ("replacing", "ReplaceAction", False, 3, (("REPLACE", 0), ("SKIP", 1), ("STOP", 2)), ("REPLACE", "SKIP", "STOP"), ()),
    ("replacing", "FindReplaceDirection", False, 2, (("FORWARD", 0), ("BACKWARD", 1)), ("FORWARD", "BACKWARD"), ()),
    # reporting
    ("reporting", "ReportBuildOptions", True, 7,
     (("NONE", 0), ("ALLOW_MISSING_MEMBERS", 1), ("REMOVE_EMPTY_PARAGRAPHS", 2), ("INLINE_ERROR_MESSAGES", 4),
      ("USE_LEGACY_HEADER_FOOTER_VISITING", 8), ("RESPECT_JPEG_EXIF_ORIENTATION", 16), ("UPDATE_FIELDS_SYNTAX_AWARE", 32)),
     ("NONE", "ALLOW_MISSING_MEMBERS"), ("UPDATE_FIELDS_SYNTAX_AWARE",)),
    ("reporting", "JsonSimpleValueParseMode", False, 2, (("LOOSE", 0), ("STRICT", 1)), ("LOOSE", "STRICT"), ()),
    # saving: three of its fifty are flags
    ("saving", "PdfCompliance", False, 13, (("PDF17", 0), ("PDF_A4_UA_2", 10), ("PDF_UA2", 12)), ("PDF17", "PDF20"), ("PDF_UA1", "PDF_UA2")),
    ("saving", "ImagePixelFormat", False, 11, (("FORMAT_16BPP_RGB_555", 0), ("FORMAT_1BPP_INDEXED", 10)),
     ("FORMAT_16BPP_RGB_555", "FORMAT_16BPP_RGB_565"), ("FORMAT_64BPP_P_ARGB", "FORMAT_1BPP_INDEXED")),
    ("saving", "CompressionLevel", False, 4, (("NORMAL", 0), ("SUPER_FAST", 3)), ("NORMAL", "MAXIMUM", "FAST", "SUPER_FAST"), ()),
    ("saving", "PdfPermissions", True, 10,
     (("DISALLOW_ALL", 0), ("ALLOW_ALL", 65535), ("CONTENT_COPY", 16), ("CONTENT_COPY_FOR_ACCESSIBILITY", 512),
      ("MODIFY_CONTENTS", 8), ("MODIFY_ANNOTATIONS", 32), ("FILL_IN", 256), ("DOCUMENT_ASSEMBLY", 1024), ("PRINTING", 4),
      ("HIGH_RESOLUTION_PRINTING", 2052)),
     ("DISALLOW_ALL", "ALLOW_ALL", "CONTENT_COPY"), ("PRINTING", "HIGH_RESOLUTION_PRINTING")),
    ("saving", "DocumentSplitCriteria", True, 5,
     (("NONE", 0), ("PAGE_BREAK", 1), ("COLUMN_BREAK", 2), ("SECTION_BREAK", 4), ("HEADING_PARAGRAPH", 8)),
     ("NONE", "PAGE_BREAK", "COLUMN_BREAK", "SECTION_BREAK", "HEADING_PARAGRAPH"), ()),
    ("saving", "MarkdownExportAsHtml", True, 3, (("NONE", 0), ("TABLES", 1), ("NON_COMPATIBLE_TABLES", 2)),
     ("NONE", "TABLES", "NON_COMPATIBLE_TABLES"), ()),
    # settings
    ("settings", "Compatibility", False, 71, (("NO_TAB_HANG_IND", 0), ("NO_SPACE_RAISE_LOWER", 1),
                                              ("USE_WORD2010_TABLE_STYLE_RULES", 70)),
     ("NO_TAB_HANG_IND", "NO_SPACE_RAISE_LOWER", "SUPPRESS_SP_BF_AFTER_PG_BRK"), ("USE_WORD2010_TABLE_STYLE_RULES",)),
    ("settings", "MsWordVersion", False, 8, (("WORD2000", 0), ("WORD2019", 7)), ("WORD2000", "WORD2002"), ("WORD2019",)),
    ("settings", "MailMergeMainDocumentType", False, 8, (("NOT_A_MERGE_DOCUMENT", 0), ("FAX", 32), ("DEFAULT", 0)),
     ("NOT_A_MERGE_DOCUMENT", "FORM_LETTERS"), ("FAX", "DEFAULT")),
    ("settings", "OdsoDataSourceType", False, 11, (("TEXT", 0), ("NONE", 7), ("MASTER", 9), ("DEFAULT", 7)),
     ("TEXT", "DATABASE"), ("MASTER", "DEFAULT")),
    # shaping: tags packed into integers
    ("shaping", "UnicodeScript", False, 158,
     scripts("ADLAM Adlm, CAUCASIAN_ALBANIAN Aghb, ARABIC Arab, HAN Hani, LATIN Latn, MIAO Plrd, YI Yiii,"
             " INHERITED Zinh, COMMON Zyyy, UNKNOWN Zzzz") + (("ARABIC", 1098015074), ("UNKNOWN", 1517976186)),
     ("ADLAM", "CAUCASIAN_ALBANIAN", "AHOM", "ARABIC", "IMPERIAL_ARAMAIC"), ("ZANABAZAR_SQUARE", "INHERITED", "COMMON", "UNKNOWN")),
    ("shaping", "VariationAxis", False, 5,
     scripts("ITALIC ital, OPTICAL_SIZE opsz, SLANT slnt, WEIGHT wght, WIDTH wdth") + (("WIDTH", 2003072104),),
     ("ITALIC", "OPTICAL_SIZE", "SLANT", "WEIGHT", "WIDTH"), ()),
    ("shaping", "Direction", False, 5, (("DEFAULT", 0), ("LTR", 0), ("RTL", 1), ("BTT", 3)), ("DEFAULT", "LTR", "RTL", "TTB", "BTT"), ()),
    ("shaping", "ScriptShapingLevel", False, 4, (("NONE", 0), ("FULL", 3)), ("NONE", "UNKNOWN", "MINIMUM", "FULL"), ()),
    ("shaping", "GlyphFlags", True, 3, (("UNSAFE_TO_BREAK", 1), ("UNSAFE_TO_CONCAT", 2), ("SAFE_TO_INSERT_TATWEEL", 4)),
     ("UNSAFE_TO_BREAK", "UNSAFE_TO_CONCAT", "SAFE_TO_INSERT_TATWEEL"), ()),
    # tables
    ("tables", "TableStyleOptions", True, 9,
     (("NONE", 0), ("FIRST_ROW", 32), ("LAST_ROW", 64), ("FIRST_COLUMN", 128), ("LAST_COLUMN", 256), ("ROW_BANDS", 512),
      ("COLUMN_BANDS", 1024), ("DEFAULT2003", 1536), ("DEFAULT", 672)),
     ("NONE", "FIRST_ROW"), ("DEFAULT2003", "DEFAULT")),
    ("tables", "CellMerge", False, 3, (("NONE", 0), ("FIRST", 1), ("PREVIOUS", 2)), ("NONE", "FIRST", "PREVIOUS"), ()),
    ("tables", "PreferredWidthType", False, 3, (("AUTO", 1), ("PERCENT", 2), ("POINTS", 3)), ("AUTO", "PERCENT", "POINTS"), ()),
    # themes: NONE is -1 in one, 0 in the other
    ("themes", "ThemeColor", False, 17, (("NONE", -1), ("DARK1", 0), ("TEXT1", 12), ("BACKGROUND2", 15)),
     ("NONE", "DARK1", "LIGHT1"), ("BACKGROUND1", "BACKGROUND2")),
    ("themes", "ThemeFont", False, 3, (("NONE", 0), ("MAJOR", 1), ("MINOR", 2)), ("NONE", "MAJOR", "MINOR"), ()),
    # vba: neither contiguous nor ascending
    ("vba", "VbaReferenceType", False, 4, (("REGISTERED", 13), ("PROJECT", 14), ("ORIGINAL", 51), ("CONTROL", 47)),
     ("REGISTERED", "PROJECT", "ORIGINAL", "CONTROL"), ()),
    ("vba", "VbaModuleType", False, 4, (("DOCUMENT_MODULE", 0), ("DESIGNER_MODULE", 3)), ("DOCUMENT_MODULE",), ("DESIGNER_MODULE",)),
    # webextensions
    ("webextensions", "WebExtensionStoreType", False, 8, (("SP_CATALOG", 0), ("EX_CATALOG", 6), ("DEFAULT", 0)),
     ("SP_CATALOG", "OMEX"), ("EX_CATALOG", "DEFAULT")),
    ("webextensions", "TaskPaneDockState", False, 2, (("RIGHT", 0), ("LEFT", 1)), ("RIGHT", "LEFT"), ()),
    # xattr: an enumeration without names
    ("xattr", "uCv", False, 0, (), (), ()),
)

# (module, name, alias, the member it names)
ALIASES = (
    ("", "EditorType", "DEFAULT", "UNSPECIFIED"),
    ("drawing", "ShapeType", "MIN_VALUE", "OLE_OBJECT"),
    ("drawing", "WrapSide", "DEFAULT", "BOTH"),
    ("drawing", "RelativeVerticalPosition", "TEXT_FRAME_DEFAULT", "PARAGRAPH"),
    ("drawing", "HorizontalAlignment", "DEFAULT", "NONE"),
    ("drawing", "VerticalAlignment", "DEFAULT", "NONE"),
    ("buildingblocks", "BuildingBlockGallery", "DEFAULT", "ALL"),
    ("buildingblocks", "BuildingBlockType", "DEFAULT", "NONE"),
    ("lists", "ListTemplate", "BULLET_DISK", "BULLET_DEFAULT"),
    ("lists", "ListTemplate", "NUMBER_ARABIC_DOT", "NUMBER_DEFAULT"),
    ("settings", "MailMergeMainDocumentType", "DEFAULT", "NOT_A_MERGE_DOCUMENT"),
    ("settings", "OdsoDataSourceType", "DEFAULT", "NONE"),
    ("shaping", "Direction", "LTR", "DEFAULT"),
    ("webextensions", "WebExtensionStoreType", "DEFAULT", "SP_CATALOG"),
)

# (module, name, distinct members): the large ones without aliases, and those
# whose aliases leave fewer members than names.
DISTINCT = (
    ("", "StyleIdentifier", 378), ("ai", "Language", 304), ("loading", "EditingLanguage", 227),
    ("shaping", "UnicodeScript", 158), ("drawing", "ShapeType", 249), ("lists", "ListTemplate", 20),
    ("buildingblocks", "BuildingBlockGallery", 38), ("shaping", "Direction", 4),
)


def full(module):
    return PACKAGE + "." + module if module else PACKAGE


def enum_class(module, name):
    return getattr(importlib.import_module(full(module)), name)


class SpotTest(unittest.TestCase):
    def test_cases(self):
        for module, name, flags, count, pairs, first, last in CASES:
            with self.subTest(enum="%s.%s" % (full(module), name)):
                cls = enum_class(module, name)
                self.assertEqual(cls.__module__, full(module))
                self.assertTrue(issubclass(cls, enum.IntFlag if flags else enum.IntEnum))
                self.assertEqual(issubclass(cls, enum.Flag), flags)
                names = list(cls.__members__)
                self.assertEqual(len(names), count)
                for member, value in pairs:
                    self.assertIs(type(cls[member]), cls, member)
                    self.assertEqual((member, int(cls[member])), (member, value))
                self.assertEqual(names[:len(first)], list(first))
                self.assertEqual(names[len(names) - len(last):], list(last))

    def test_every_flag_enumeration(self):
        flags = sorted("%s.%s" % (full(m), n) for m, n, f, *_ in CASES if f)
        self.assertEqual(len(flags), 13)
        found = set()
        for module in [m for m in sys.modules if m == PACKAGE or m.startswith(PACKAGE + ".")]:
            for key, value in vars(sys.modules[module]).items():
                if isinstance(value, type) and issubclass(value, enum.Flag):
                    found.add("%s.%s" % (module, key))
        self.assertEqual(sorted(found), flags)

    def test_aliases(self):
        for module, name, alias, canonical in ALIASES:
            with self.subTest(enum=name, alias=alias):
                cls = enum_class(module, name)
                self.assertIs(cls[alias], cls[canonical])
                self.assertEqual(cls[alias].name, canonical)
                self.assertNotIn(alias, [m.name for m in cls])
        for module, name, distinct in DISTINCT:
            with self.subTest(enum=name):
                self.assertEqual(len(enum_class(module, name)), distinct)

    def test_flag_combinations(self):
        flip = enum_class("drawing", "FlipOrientation")
        self.assertIs(flip.HORIZONTAL | flip.VERTICAL, flip.BOTH)
        table = enum_class("tables", "TableStyleOptions")
        self.assertIs(table.ROW_BANDS | table.COLUMN_BANDS, table.DEFAULT2003)
        self.assertIs(table.FIRST_ROW | table.FIRST_COLUMN | table.ROW_BANDS, table.DEFAULT)
        cleanup = enum_class("mailmerging", "MailMergeCleanupOptions")
        five = cleanup(5)
        self.assertEqual((type(five), int(five)), (cleanup, 5))
        self.assertEqual(cleanup.REMOVE_EMPTY_PARAGRAPHS | cleanup.REMOVE_UNUSED_FIELDS, five)
        layout = enum_class("layout", "LayoutEntityType")
        self.assertIs(type(layout.ROW | layout.CELL), layout)

    def test_unicode_scripts_ascend(self):
        values = [int(m) for m in enum_class("shaping", "UnicodeScript")]
        self.assertEqual(values, sorted(values))
        self.assertEqual(len(set(values)), 158)

    def test_lookups_by_value(self):
        cases = (
            ("loading", "EditingLanguage", 1033, "ENGLISH_US"), ("drawing", "ShapeType", -2, "OLE_OBJECT"),
            ("", "BorderType", -1, "NONE"), ("themes", "ThemeColor", -1, "NONE"), ("shaping", "Direction", 0, "DEFAULT"),
            ("lists", "ListTemplate", 6, "NUMBER_DEFAULT"),
        )
        for module, name, value, member in cases:
            with self.subTest(enum=name, value=value):
                self.assertIs(enum_class(module, name)(value), enum_class(module, name)[member])
        for module, name, value in (("ai", "AiModelType", 5), ("notes", "EndnotePosition", 1), ("", "LineStyle", 4)):
            with self.subTest(enum=name, value=value):
                with self.assertRaises(ValueError):
                    enum_class(module, name)(value)

    def test_empty_enumeration(self):
        ucv = enum_class("xattr", "uCv")
        self.assertEqual((len(ucv), list(ucv.__members__)), (0, []))
        self.assertIs(ucv._mirvex_asserttp(), Ellipsis)


class ImportTest(unittest.TestCase):
    def test_import_forms(self):
        namespace = {}
        exec("import ardvel.inkmere.saving\n"
             "from ardvel.inkmere.drawing.charts import ChartType\n"
             "from ardvel.inkmere.xattr import uCv", namespace)
        self.assertIs(namespace["ardvel"].inkmere.saving, inkmere.saving)
        self.assertIs(namespace["ChartType"], inkmere.drawing.charts.ChartType)
        self.assertEqual(namespace["ChartType"].__module__, "ardvel.inkmere.drawing.charts")
        self.assertIs(namespace["uCv"], inkmere.xattr.uCv)

    def test_members_pickle_through_their_submodule(self):
        members = (inkmere.drawing.charts.ChartType.FUNNEL, inkmere.StyleIdentifier.NIL, inkmere.drawing.ShapeType.MIN_VALUE,
                   inkmere.saving.PdfPermissions.HIGH_RESOLUTION_PRINTING, inkmere.shaping.UnicodeScript.UNKNOWN,
                   inkmere.tables.TableStyleOptions.DEFAULT)
        for member in members:
            for protocol in (0, pickle.HIGHEST_PROTOCOL):
                with self.subTest(member=repr(member), protocol=protocol):
                    data = pickle.dumps(member, protocol)
                    self.assertIn(type(member).__module__.encode(), data)
                    self.assertIs(pickle.loads(data), member)


if __name__ == "__main__":
    unittest.main()
