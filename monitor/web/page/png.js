// An 8-bit indexed PNG written here, as the monitor writes its own: rows of colour numbers, no
// filter, one IDAT of the browser's deflate, and CRC-32 worked out by hand.

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let bit = 0; bit < 8; ++bit) c = c & 1 ? 0xEDB88320 ^ c >>> 1 : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xFF] ^ c >>> 8;
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function chunk(type, body) {
  const bytes = new Uint8Array(12 + body.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, body.length);
  for (let i = 0; i < 4; ++i) bytes[4 + i] = type.charCodeAt(i);
  bytes.set(body, 8);
  view.setUint32(8 + body.length, crc32(bytes.subarray(4, 8 + body.length)));
  return bytes;
}

function words(...values) {
  const bytes = new Uint8Array(values.length * 4);
  values.forEach((value, i) => new DataView(bytes.buffer).setUint32(i * 4, value));
  return bytes;
}

async function deflated(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The PNG of width x height colour numbers (row by row) whose palette is colours, [red, green,
// blue] each; with pixelShape [x, y], a pHYs chunk of that many pixels a unit across and down, the
// unit unknown.
export async function indexedPng(numbers, width, height, colours, pixelShape) {
  const rows = new Uint8Array((width + 1) * height);  // each row after its filter byte, 0: none
  for (let y = 0; y < height; ++y) rows.set(numbers.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
  const header = new Uint8Array(13);
  header.set(words(width, height));
  header.set([8, 3, 0, 0, 0], 8);  // 8 bits, indexed; deflate, the standard filters, not interlaced
  const parts = [
    Uint8Array.of(0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A),
    chunk('IHDR', header),
    chunk('PLTE', Uint8Array.from(colours.flat())),
  ];
  if (pixelShape) parts.push(chunk('pHYs', Uint8Array.of(...words(pixelShape[0], pixelShape[1]), 0)));
  parts.push(chunk('IDAT', await deflated(rows)), chunk('IEND', new Uint8Array(0)));
  const png = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
  parts.reduce((at, part) => (png.set(part, at), at + part.length), 0);
  return png;
}
