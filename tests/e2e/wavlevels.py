#!/usr/bin/env python3
# Prints the RMS of the left and right channel of a 16-bit stereo WAV file (any fmt chunk,
# WAVE_FORMAT_EXTENSIBLE included): "LEFT RIGHT FRAMES".
import math
import struct
import sys

data = open(sys.argv[1], 'rb').read()
pos = 12
pcm = b''
while pos + 8 <= len(data):
    cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
    if cid == b'data':
        pcm = data[pos + 8:pos + 8 + size]
        break
    pos += 8 + size + (size & 1)
frames = len(pcm) // 4
samples = struct.unpack('<%dh' % (frames * 2), pcm[:frames * 4])
left = math.sqrt(sum(x * x for x in samples[0::2]) / frames) if frames else 0.0
right = math.sqrt(sum(x * x for x in samples[1::2]) / frames) if frames else 0.0
print('%.1f %.1f %d' % (left, right, frames))
