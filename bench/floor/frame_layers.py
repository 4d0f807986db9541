#!/usr/bin/env python3
"""Writes the floor of one steady frame as a C++ table, from a text dump of a GL trace of the frame.

The floor keeps what a frame must pay whatever its shaders do: the same textures (formats, sizes,
levels, layers), the same framebuffers, the same clears and copies in the same order, and one
full-viewport layer for each run of draws into one framebuffer with one viewport. bench/floor/
README.md says how to take the trace; floor_frame.h replays the table.

  frame_layers.py DUMP NAME [--start 'CLEAR <framebuffer>'] > bench/floor/<name>_layers.h

DUMP is `apitrace dump --color=never` of a run of the frame's benchmark. Frames are cut at each
glFlush, or with --start at each clear of the framebuffer named (the frame's first op); the last
frame with a successor is taken, so the run's teardown never counts.
"""
import argparse
import re
import sys

CALL = re.compile(r'^(\d+) (gl\w+)\((.*)\)')


def fields(args):
    """name = value pairs of a dumped call (values with braces kept whole)."""
    out, depth, cur = {}, 0, ''
    parts = []
    for ch in args:
        if ch in '{(':
            depth += 1
        elif ch in '})':
            depth -= 1
        if ch == ',' and depth == 0:
            parts.append(cur)
            cur = ''
        else:
            cur += ch
    if cur:
        parts.append(cur)
    for p in parts:
        if ' = ' in p:
            k, v = p.split(' = ', 1)
            out[k.strip()] = v.strip()
    return out


def values(text):
    text = text.strip()
    if text.startswith('&'):
        text = text[1:]
    return [v.strip() for v in text.strip('{}').split(',')]


class Tracker:
    def __init__(self):
        self.textures = {}       # GL name -> description tuple (current)
        self.framebuffers = {}   # GL name -> {attachment: (texture desc key, level, layer)}, draw buffers
        self.serial = 0

    def call(self, name, f):
        if name == 'glCreateTextures':
            for t in values(f['textures']):
                self.serial += 1
                self.textures[t] = {'target': f['target'], 'serial': self.serial}
        elif name == 'glTextureStorage2D':
            t = self.textures.setdefault(f['texture'], {'target': 'GL_TEXTURE_2D', 'serial': -1})
            t.update(levels=int(f['levels']), format=f['internalformat'], width=int(f['width']),
                     height=int(f['height']), depth=1)
        elif name == 'glTextureStorage3D':
            t = self.textures.setdefault(f['texture'], {'target': 'GL_TEXTURE_2D_ARRAY', 'serial': -1})
            t.update(levels=int(f['levels']), format=f['internalformat'], width=int(f['width']),
                     height=int(f['height']), depth=int(f['depth']))
        elif name == 'glTextureView':
            raise SystemExit('texture views are not replayed yet: %s' % f)
        elif name == 'glCreateFramebuffers':
            for fb in values(f['framebuffers']):
                self.framebuffers[fb] = {'attachments': {}, 'draw': ['GL_COLOR_ATTACHMENT0']}
        elif name in ('glNamedFramebufferTexture', 'glNamedFramebufferTextureLayer'):
            fb = self.framebuffers.setdefault(f['framebuffer'], {'attachments': {}, 'draw': ['GL_COLOR_ATTACHMENT0']})
            if f['texture'] == '0':
                fb['attachments'].pop(f['attachment'], None)
            else:
                layer = int(f.get('layer', '-1'))
                fb['attachments'][f['attachment']] = (self.key(f['texture']), int(f['level']), layer)
        elif name == 'glNamedFramebufferDrawBuffers':
            fb = self.framebuffers.setdefault(f['framebuffer'], {'attachments': {}, 'draw': []})
            fb['draw'] = values(f['bufs'])

    def key(self, texture):
        t = self.textures[texture]
        return (texture, t['serial'])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('dump')
    ap.add_argument('name')
    ap.add_argument('--start')
    opts = ap.parse_args()
    start = None
    if opts.start:
        kind, fb = opts.start.split()
        if kind != 'CLEAR':
            raise SystemExit('--start takes CLEAR <framebuffer>')
        start = fb

    tracker = Tracker()
    frames = [[]]   # ops, each with the state it names resolved at its call
    fb_bound, viewport, state = None, None, {}
    for line in open(opts.dump, encoding='utf-8', errors='replace'):
        m = CALL.match(line)
        if not m:
            continue
        number, name, args = m.groups()
        f = fields(args)
        tracker.call(name, f)
        op = None
        if name == 'glBindFramebuffer' and 'DRAW' in f.get('target', ''):
            fb_bound = f['framebuffer']
        elif name == 'glViewportIndexedf' and f.get('index') == '0':
            viewport = tuple(int(float(f[k])) for k in ('x', 'y', 'w', 'h'))
        elif name.startswith('glClearNamedFramebuffer'):
            if start and f['framebuffer'] == start:
                frames.append([])
            op = ('clear', name[len('glClearNamedFramebuffer'):], f['framebuffer'], f)
        elif name == 'glCopyImageSubData':
            op = ('copy', f)
        elif name.startswith('glDraw'):
            op = ('draw', fb_bound, viewport)
        elif name.startswith(('glDispatch', 'glBlit', 'glClearTex', 'glCopyTex')):
            op = ('unsupported', name)
        elif name == 'glFlush' and not start:
            frames.append([])
        if op:
            frames[-1].append((op, snapshot(tracker, op)))
    complete = [fr for fr in frames[1:-1] if fr]
    if not complete:
        raise SystemExit('no complete frame in the dump')
    write(opts.name, complete[-1], len(complete))


def snapshot(tracker, op):
    """What an op needs of the state at its call: framebuffers' attachments, textures' descriptions."""
    def fb_of(name):
        fb = tracker.framebuffers[name]
        atts = {a: (k, lvl, layer, dict(tracker.textures[k[0]])) for a, (k, lvl, layer) in fb['attachments'].items()}
        return {'attachments': atts, 'draw': list(fb['draw'])}
    if op[0] == 'clear':
        return fb_of(op[2])
    if op[0] == 'draw':
        return fb_of(op[1])
    if op[0] == 'copy':
        f = op[1]
        return {n: (tracker.key(f[n + 'Name']), dict(tracker.textures[f[n + 'Name']])) for n in ('src', 'dst')}
    return None


def write(name, frame, count):
    textures, texture_index = [], {}
    framebuffers, fb_index = [], {}

    def texture(key, desc):
        if key not in texture_index:
            texture_index[key] = len(textures)
            textures.append(desc)
        return texture_index[key]

    def framebuffer(snap):
        atts = []
        for point, (key, level, layer, desc) in sorted(snap['attachments'].items()):
            atts.append((point, texture(key, desc), level, layer))
        draw = [d for d in snap['draw'] if d != 'GL_ZERO' and d != 'GL_NONE']
        # Only the colour attachments the draw buffers name are written.
        sig = (tuple(atts), tuple(snap['draw']))
        if sig not in fb_index:
            fb_index[sig] = len(framebuffers)
            framebuffers.append((atts, snap['draw']))
        return fb_index[sig]

    ops = []
    for op, snap in frame:
        kind = op[0]
        if kind == 'unsupported':
            raise SystemExit('the frame calls %s, which the floor does not replay' % op[1])
        if kind == 'clear':
            f = op[3]
            fb = framebuffer(snap)
            buf = f['buffer']
            if buf == 'GL_DEPTH_STENCIL':
                ops.append(('CLEAR_DEPTH_STENCIL', fb, 0, [f['depth'], f['stencil'], '0', '0']))
            elif buf == 'GL_DEPTH':
                ops.append(('CLEAR_DEPTH', fb, 0, [values(f['value'])[0], '0', '0', '0']))
            elif buf == 'GL_STENCIL':
                ops.append(('CLEAR_STENCIL', fb, 0, [values(f['value'])[0], '0', '0', '0']))
            else:
                kinds = {'fv': 'CLEAR_COLOR_FLOAT', 'uiv': 'CLEAR_COLOR_UINT', 'iv': 'CLEAR_COLOR_INT'}
                ops.append((kinds[op[1]], fb, int(f['drawbuffer']), values(f['value'])))
        elif kind == 'copy':
            f = op[1]
            src = texture(*snap['src'])
            dst = texture(*snap['dst'])
            ops.append(('COPY', src, dst, [f[k] for k in ('srcLevel', 'srcX', 'srcY', 'srcZ', 'dstLevel', 'dstX', 'dstY',
                                                         'dstZ', 'srcWidth', 'srcHeight', 'srcDepth')]))
        elif kind == 'draw':
            fb = framebuffer(snap)
            vp = op[2]
            last = ops[-1] if ops else None
            if last and last[0] == 'LAYER' and last[1] == fb and last[2] == vp:
                ops[-1] = ('LAYER', fb, vp, last[3] + 1)
            else:
                ops.append(('LAYER', fb, vp, 1))

    layers = sum(1 for o in ops if o[0] == 'LAYER')
    draws = sum(o[3] for o in ops if o[0] == 'LAYER')
    ident = ''.join(w.capitalize() for w in name.split('_'))
    out = sys.stdout
    out.write('#pragma once\n\n')
    out.write('// Generated by bench/floor/frame_layers.py from a GL trace of the frame (the last of %d steady\n' % count)
    out.write('// frames in the trace): %d textures, %d framebuffers, %d clears, %d copies, %d layers for %d draws.\n'
              % (len(textures), len(framebuffers), sum(1 for o in ops if o[0].startswith('CLEAR')),
                 sum(1 for o in ops if o[0] == 'COPY'), layers, draws))
    out.write('// Regenerate it after a change to the frame\'s targets (bench/floor/README.md).\n\n')
    out.write('#include "bench/floor/floor_frame.h"\n\n')
    out.write('namespace floorframe {\n\n')
    out.write('inline const FloorTexture k%sTextures[] = {\n' % ident)
    for t in textures:
        out.write('    {%s, %s, %d, %d, %d, %d},\n' % (t['target'], t['format'], t['width'], t['height'], t['depth'], t['levels']))
    out.write('};\n\n')
    out.write('inline const FloorFramebuffer k%sFramebuffers[] = {\n' % ident)
    for atts, draw in framebuffers:
        a = ', '.join('{%s, %d, %d, %d}' % at for at in atts)
        d = ', '.join(draw)
        out.write('    {{%s}, %d, {%s}, %d},\n' % (a, len(atts), d, len(draw)))
    out.write('};\n\n')
    out.write('inline const FloorOp k%sOps[] = {\n' % ident)
    for o in ops:
        if o[0] == 'LAYER':
            out.write('    {FloorOp::LAYER, %d, %d, {%d, %d, %d, %d}, {}, %d},\n' % (o[1], 0, *o[2], o[3]))
        elif o[0] == 'COPY':
            out.write('    {FloorOp::COPY, %d, %d, {%s}, {}, 0},\n' % (o[1], o[2], ', '.join(o[3])))
        else:
            out.write('    {FloorOp::%s, %d, %d, {}, {%s}, 0},\n' % (o[0], o[1], o[2], ', '.join(v.rstrip('f') for v in o[3])))
    out.write('};\n\n')
    out.write('inline const FloorFrame k%sFrame{"%s", k%sTextures, std::size(k%sTextures), k%sFramebuffers,\n'
              '                                std::size(k%sFramebuffers), k%sOps, std::size(k%sOps)};\n\n'
              % (ident, name, ident, ident, ident, ident, ident, ident))
    out.write('}  // namespace floorframe\n')


if __name__ == '__main__':
    main()
