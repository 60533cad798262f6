"""The run's own environment: what every text on screen depends on."""

from harness import FONT_REPLACEMENTS, check


def test_japanese_faces_resolve_to_the_ipa_fonts(h):
    code, values = h.driver("codepage")
    check(code == 0 and values[0]["acp"] == 932, f"the run's default locale gave {values}")
    for face in FONT_REPLACEMENTS:
        code, values = h.driver("font", face)
        check(code == 0, f"no answer for {face}")
        got = values[0]
        # An unknown face would fall back to another font under that font's own name.
        check(got["face"] == face, f"{face} is not installed: GDI gives {got['face']}")
        check(got["charset"] == 128, f"{face} has charset {got['charset']}, not Shift-JIS")
        wants_proportional = FONT_REPLACEMENTS[face].startswith("IPAP")
        check(got["proportional"] == wants_proportional, f"{face}: proportional is {got['proportional']}")
