"""Shaping: glyphs and clusters built in Python and read back, and a Python
text-shaper factory handed to .NET's shaper cache."""
from ardvel.inkmere import shaping


class NoShapers(shaping.ITextShaperFactory):
    """A factory that lets .NET shape text itself: no shaper for any face."""

    def get_text_shaper(self, *face):
        return None


def main():
    glyphs = [shaping.Glyph(glyph_index=i, advance=600, advance_offset=0, ascender_offset=0) for i in (1, 2)]
    clusters = [shaping.Cluster([ord("o")], glyphs[:1]), shaping.Cluster([ord("k")], glyphs[1:])]
    print("text:", shaping.Cluster.get_string(clusters=clusters))
    print("first cluster:", clusters[0].get_string(), list(clusters[0].codepoints))
    print("width at 12pt: %.1f" % sum(c.get_width(em=1000, font_size=12) for c in clusters))

    weight = shaping.VariationAxisCoordinate()
    weight.axis = shaping.VariationAxis.WEIGHT
    weight.coordinate = 700
    print("axis:", weight.axis.name, weight.coordinate)

    with shaping.BasicTextShaperCache(NoShapers()) as cache:
        print("cache:", type(cache).__name__)
    print("kerning tag:", shaping.FontFeature.KERNING.to_bytes(4, "big").decode())


if __name__ == "__main__":
    main()
