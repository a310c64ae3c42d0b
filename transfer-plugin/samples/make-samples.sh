#!/usr/bin/env bash
# Makes the sample pictures: a JPEG and a TIFF, each carrying EXIF, IPTC and
# XMP data. Needs cjpeg (libjpeg-turbo-progs), python3 and exiv2.
#   make-samples.sh                           the small ones the tests use, into this folder
#                                             (committed; run again only to change them)
#   make-samples.sh WIDTH HEIGHT FOLDER       pictures of that size (scripts/demo: a few megapixels)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
width=${1:-16} height=${2:-12} into=${3:-$here}
[[ $width =~ ^[1-9][0-9]{0,3}$ && $height =~ ^[1-9][0-9]{0,3}$ ]] ||
  { echo "make-samples: the size must be 1 to 9999 pixels each way, not $width x $height" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A colour gradient as a binary PPM, and the same pixels as an uncompressed RGB
# TIFF with one strip.
python3 - "$work" "$width" "$height" <<'PY'
import struct, sys
out, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
row = lambda y: bytes(v for x in range(w) for v in (x * 256 // w, y * 240 // h, 128))
pixels = b"".join(row(y) for y in range(h))
open(out + "/sample.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + pixels)

entries = [  # tag, type, count, value
    (256, 3, 1, w), (257, 3, 1, h), (258, 3, 3, None), (259, 3, 1, 1), (262, 3, 1, 2),
    (273, 4, 1, None), (277, 3, 1, 3), (278, 3, 1, h), (279, 4, 1, len(pixels)),
]
ifd_offset = 8
ifd_size = 2 + 12 * len(entries) + 4
bps_offset = ifd_offset + ifd_size
data_offset = bps_offset + 6
ifd = struct.pack("<H", len(entries))
for tag, typ, count, value in entries:
    if tag == 258:
        value = bps_offset
    if tag == 273:
        value = data_offset
    packed = struct.pack("<H", value) + b"\0\0" if typ == 3 and tag != 258 else struct.pack("<I", value)
    ifd += struct.pack("<HHI", tag, typ, count) + packed
ifd += struct.pack("<I", 0)
tiff = b"II*\0" + struct.pack("<I", ifd_offset) + ifd + struct.pack("<HHH", 8, 8, 8) + pixels
open(out + "/sample.tif", "wb").write(tiff)
PY
cjpeg -quality 90 -outfile "$work/sample.jpg" "$work/sample.ppm"

for picture in "$work/sample.jpg" "$work/sample.tif"; do
  exiv2 -M"set Exif.Image.Make Orvel" \
        -M"set Exif.Image.Model Orvel D7" \
        -M"set Exif.Image.DateTime 2014:05:23 14:25:01" \
        -M"set Exif.Image.Software Camera firmware 1.00" \
        -M"set Exif.Photo.DateTimeOriginal 2014:05:23 14:25:01" \
        -M"set Iptc.Application2.Caption Harbour at dawn" \
        -M"add Iptc.Application2.Keywords harbour" \
        -M"add Iptc.Application2.Keywords boats" \
        -M"set Xmp.dc.title lang=x-default Harbour at dawn" \
        -M"set Xmp.dc.creator Mira Holm" \
        -M"set Xmp.xmp.Rating 4" \
        mo "$picture"
done
cp "$work/sample.jpg" "$into/DSC_0001.JPG"
cp "$work/sample.tif" "$into/DSC_0002.TIF"
