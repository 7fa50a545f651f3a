// Reads a QR code back with ZXing, a reader written apart from the
// generator, from the very squares its SVG path draws.
import { BinaryBitmap, HybridBinarizer, QRCodeReader, RGBLuminanceSource } from '@zxing/library';

export function readQr(svg) {
  const [, , size] = svg.getAttribute('viewBox').split(' ').map(Number);
  const scale = 4;
  const side = size * scale;
  const light = new Uint8ClampedArray(side * side).fill(255);
  for (const [, x, y] of svg.querySelector('path').getAttribute('d').matchAll(/M(\d+) (\d+)/g)) {
    for (let dy = 0; dy < scale; dy += 1) {
      for (let dx = 0; dx < scale; dx += 1) light[(Number(y) * scale + dy) * side + Number(x) * scale + dx] = 0;
    }
  }
  const bitmap = new BinaryBitmap(new HybridBinarizer(new RGBLuminanceSource(light, side, side)));
  return new QRCodeReader().decode(bitmap).getText();
}
