#!/usr/bin/python3
"""Makes the product's images from their SVG sources beside this script.

    outside/resources/images/make-images.py

Writes, below outside/resources:
  PanelShared.dll/icons/<id>.ico   the window and notification-area icons (16, 32 and 48 pixels)
  PanelShared.dll/html/...         the pictures the pages name bare (status meters, arrows, ...)
  <language>/PanelSkin.dll/html/   the labelled buttons and tabs, in that language, with their
                                   hover and current forms, at page size and at twice that ("@2x"),
                                   and the unlabelled pictures the program takes from there too
and sources.sha256, the hashes of the sources the images were made from, which the build's check
(check-images.cmake) compares with the sources in the tree, so an image cannot silently fall behind
its source. Needs rsvg-convert (librsvg2-bin), icotool (icoutils), Pillow (python3-pil) and the
DejaVu fonts (fonts-dejavu-core): scripts/install-deps installs them.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

from PIL import Image, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = os.path.join(HERE, "sources")
RESOURCES = os.path.dirname(HERE)
SHARED_ICONS = os.path.join(RESOURCES, "PanelShared.dll", "icons")
SHARED_HTML = os.path.join(RESOURCES, "PanelShared.dll", "html")
LANGUAGES = ["EN_US", "DE_DE"]  # the column of buttons.tsv each language's label stands in
BUTTON_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

ICON_SIZES = [16, 32, 48]
# Activity: eight frames of the turning ring. Attention: four shades of amber, shown forth and back.
ACTIVITY_FRAMES = 8
ATTENTION_SHADES = ["#b7791f", "#c98a24", "#dc9c2c", "#eaae3c"]


def render(svg_text, path, width, height):
    """Draws the SVG text at width by height pixels into the PNG file `path`."""
    subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-f", "png", "-o", path],
                   input=svg_text.encode("utf-8"), check=True)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def make_icon(svg_text, icon_id, work):
    pngs = []
    for size in ICON_SIZES:
        png = os.path.join(work, "%d-%d.png" % (icon_id, size))
        render(svg_text, png, size, size)
        pngs.append(png)
    subprocess.run(["icotool", "-c", "-o", os.path.join(SHARED_ICONS, "%d.ico" % icon_id)] + pngs, check=True)


def make_icons(work):
    """150 and 151: protection on and off (Parts' resource ids); 301-308 activity and 311-314
    attention, the animations the reportable-event configuration names by base and count."""
    icons = os.path.join(SOURCES, "icons")
    make_icon(read(os.path.join(icons, "protected.svg")), 150, work)
    make_icon(read(os.path.join(icons, "off.svg")), 151, work)
    activity = read(os.path.join(icons, "activity.svg"))
    for frame in range(ACTIVITY_FRAMES):
        turned = activity.replace('id="turn" transform="rotate(0 ', 'id="turn" transform="rotate(%d ' % (45 * frame))
        assert turned != activity or frame == 0, "activity.svg lost its turning group"
        make_icon(turned, 301 + frame, work)
    attention = read(os.path.join(icons, "attention.svg"))
    for frame, shade in enumerate(ATTENTION_SHADES):
        assert 'fill="#b7791f"' in attention, "attention.svg lost its shield's shade"
        pulsed = attention.replace('fill="#b7791f"', 'fill="%s"' % shade, 1)
        make_icon(pulsed, 311 + frame, work)


# The report's open section shows minus.gif in place of its plus.gif (panel.js's Toggle swaps them).
GIF_PICTURES = ("status_on", "status_off", "plus", "minus", "sort_arrow_up", "sort_arrow_down")
# Pictures a page shows larger than their source's own size, drawn at twice the size shown so that
# they stay smooth (a picture scaled up by the browser shows its pixels as steps): the protection
# state's mark stands 40 pixels high in the control centre.
PAGE_PICTURE_SIZES = {"status_on": 80, "status_off": 80}


def make_page_images(work):
    """Pictures the pages and their generated markup name bare, so they resolve against the page's
    own library: GIF where the markup names a GIF, else PNG, each at its source's size unless the
    page shows it larger."""
    page = os.path.join(SOURCES, "page")
    for name in sorted(os.listdir(page)):
        stem = name[:-len(".svg")]
        png = os.path.join(work, stem + ".png")
        size = PAGE_PICTURE_SIZES.get(stem)
        scale = ["-w", str(size), "-h", str(size)] if size else []
        subprocess.run(["rsvg-convert", "-f", "png"] + scale + ["-o", png, os.path.join(page, name)], check=True)
        if stem in GIF_PICTURES:
            to_gif(png, os.path.join(SHARED_HTML, stem + ".gif"))
        else:
            shutil.copyfile(png, os.path.join(SHARED_HTML, stem + ".png"))
    # The product's mark in the control centre's header is the shield of the icon while protection
    # is on, drawn at twice its page size so it stays sharp on high-density screens.
    render(read(os.path.join(SOURCES, "icons", "protected.svg")), os.path.join(SHARED_HTML, "mark.png"), 64, 64)


def to_gif(png, gif):
    """GIF keeps one transparent colour: pixels under half cover become it, the others opaque on
    the page's near-white, which is what they are drawn on."""
    image = Image.open(png).convert("RGBA")
    page = Image.new("RGBA", image.size, (246, 248, 250, 255))
    page.alpha_composite(image)
    opaque = page.convert("RGB").quantize(colors=63, dither=Image.Dither.NONE)
    palette = opaque.getpalette()[:63 * 3] + [255, 0, 255]
    out = Image.new("P", image.size, 63)
    out.putpalette(palette)
    alpha = image.getchannel("A")
    for y in range(image.size[1]):
        for x in range(image.size[0]):
            if alpha.getpixel((x, y)) >= 128:
                out.putpixel((x, y), opaque.getpixel((x, y)))
    out.save(gif, transparency=63, optimize=False)


# Looks of the buttons and tabs: (fill, stroke, ink) per state.
LOOKS = {
    "primary": {"normal": ("#1f3a5f", "#1f3a5f", "#ffffff"), "hover": ("#2b5288", "#2b5288", "#ffffff")},
    "secondary": {"normal": ("#ffffff", "#1f3a5f", "#1f3a5f"), "hover": ("#e3eaf3", "#1f3a5f", "#1f3a5f")},
    "danger": {"normal": ("#ffffff", "#b42318", "#b42318"), "hover": ("#fbe9e7", "#b42318", "#b42318")},
    "nav": {"current": ("#f6f8fa", "#f6f8fa", "#1f3a5f"), "normal": ("#1f3a5f", "#3b5b82", "#ffffff"),
            "hover": ("#2b5288", "#5a7ca6", "#ffffff")},
    "adv": {"normal": ("#e7ecf2", "#c9d3de", "#1f3a5f"), "current": ("#ffffff", "#1f3a5f", "#1f3a5f")},
}
# The file of each state: suffix per look.
STATE_FILES = {
    "primary": [("", "normal"), ("_f2", "hover")],
    "secondary": [("", "normal"), ("_f2", "hover")],
    "danger": [("", "normal"), ("_f2", "hover")],
    "nav": [("", "current"), ("_f2", "normal"), ("_f3", "hover")],
    "adv": [("", "normal"), ("_f2", "current")],
}
# Size rules: font size, height, padding across, least width (pixels at page size).
GEOMETRY = {"button": (13, 28, 18, 84), "nav": (13, 32, 22, 104), "adv": (12, 26, 16, 96)}


def make_buttons(work):
    template = read(os.path.join(SOURCES, "buttons", "button.svg"))
    rows = []
    for line in read(os.path.join(SOURCES, "buttons", "buttons.tsv")).splitlines():
        if line and not line.startswith("#"):
            rows.append(line.split("\t"))
    for column, language in enumerate(LANGUAGES):
        html = os.path.join(RESOURCES, language, "PanelSkin.dll", "html")
        os.makedirs(html, exist_ok=True)
        for name, look, *labels in rows:
            label = labels[column]
            font_size, height, padding, least = GEOMETRY.get(look, GEOMETRY["button"])
            text_width = ImageFont.truetype(BUTTON_FONT, font_size).getlength(label)
            width = max(least, int(text_width + 2 * padding + 0.999))
            for suffix, state in STATE_FILES[look]:
                fill, stroke, ink = LOOKS[look][state]
                for scale, tag in ((1, ""), (2, "@2x")):
                    svg = template.format(
                        width=width * scale, height=height * scale, inset=0.5 * scale,
                        boxWidth=(width - 1) * scale, boxHeight=(height - 1) * scale,
                        radius=(4 if look in ("nav", "adv") else 5) * scale, fill=fill, stroke=stroke,
                        strokeWidth=scale, centre=width * scale / 2,
                        baseline=(height / 2 + font_size * 0.36) * scale, fontSize=font_size * scale,
                        ink=ink, label=escape(label))
                    render(svg, os.path.join(html, name + suffix + tag + ".png"), width * scale, height * scale)


def make_skin_pictures():
    """Pictures without a label that the program takes from the skin library like its buttons: the
    same in every language, at their source's size and at twice that."""
    skin = os.path.join(SOURCES, "skin")
    for language in LANGUAGES:
        html = os.path.join(RESOURCES, language, "PanelSkin.dll", "html")
        os.makedirs(html, exist_ok=True)
        for name in sorted(os.listdir(skin)):
            stem = name[:-len(".svg")]
            for zoom, tag in (("1", ""), ("2", "@2x")):
                subprocess.run(["rsvg-convert", "-z", zoom, "-f", "png", "-o", os.path.join(html, stem + tag + ".png"),
                                os.path.join(skin, name)], check=True)


def source_hashes():
    """The hashes of every source and of this script, in a stable order."""
    files = [os.path.abspath(__file__)]
    for root, _, names in os.walk(SOURCES):
        files += [os.path.join(root, n) for n in names]
    lines = []
    for path in sorted(files, key=lambda p: os.path.relpath(p, HERE)):
        with open(path, "rb") as f:
            lines.append("%s  %s\n" % (hashlib.sha256(f.read()).hexdigest(), os.path.relpath(path, HERE)))
    return "".join(lines)


def main():
    os.makedirs(SHARED_ICONS, exist_ok=True)
    os.makedirs(SHARED_HTML, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        make_icons(work)
        make_page_images(work)
        make_buttons(work)
        make_skin_pictures()
    with open(os.path.join(HERE, "sources.sha256"), "w", encoding="utf-8") as f:
        f.write(source_hashes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
