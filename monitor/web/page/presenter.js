// The picture on the tab, in the largest 4:3 rectangle of the canvas's device pixels: the same
// geometry as the window's (monitor/shared/geometry.cpp).
import { canvasHeight, canvasWidth } from './wire.js';

// The largest 4:3 rectangle of an output of width x height device pixels, centred.
export function letterbox(width, height) {
  let w = width, h = height;
  if (width * 3 > height * 4) w = Math.floor((height * 4 + 1) / 3);
  else h = Math.floor((width * 3 + 2) / 4);
  w = Math.min(w, width), h = Math.min(h, height);
  return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), w, h };
}

// The whole numbers each axis of the picture is repeated by before it is filtered into place.
export function prescaleOf(place) {
  return { x: Math.max(1, Math.floor(place.w / canvasWidth)), y: Math.max(1, Math.floor(place.h / canvasHeight)) };
}

// The canvas pixel under a point of the output, in device pixels.
export function canvasPixelAt(px, py, place) {
  const along = (at, start, length, steps) =>
    Math.min(steps - 1, Math.max(0, Math.floor((at - start) * steps / Math.max(1, length))));
  return { x: along(px, place.x, place.w, canvasWidth), y: along(py, place.y, place.h, canvasHeight) };
}

// The picture shown on the tab's canvas: repeated by whole numbers with sharp edges, then
// filtered into the 4:3 rectangle; black around it. Only the part that changed is drawn again.
export class Presenter {
  constructor(canvas, shownBytes) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.image = new ImageData(shownBytes, canvasWidth, canvasHeight);
    this.source = document.createElement('canvas');
    this.source.width = canvasWidth, this.source.height = canvasHeight;
    this.sourceContext = this.source.getContext('2d');
    this.prescaled = document.createElement('canvas');
    this.prescaledContext = this.prescaled.getContext('2d');
    this.place = null;
    this.scale = { x: 1, y: 1 };
  }

  resize(width, height) {
    if (this.canvas.width !== width) this.canvas.width = width;
    if (this.canvas.height !== height) this.canvas.height = height;
    this.place = letterbox(width, height);
    this.scale = prescaleOf(this.place);
    this.prescaled.width = canvasWidth * this.scale.x;
    this.prescaled.height = canvasHeight * this.scale.y;
    this.prescaledContext.imageSmoothingEnabled = false;
    this.context.imageSmoothingEnabled = true;
    this.context.imageSmoothingQuality = 'low';
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, width, height);
    this.show({ x: 0, y: 0, w: canvasWidth, h: canvasHeight });
  }

  // The area of the picture shown that changed.
  show(area) {
    const place = this.place;
    if (!place || place.w === 0 || place.h === 0) return;
    const { x: kx, y: ky } = this.scale;
    this.sourceContext.putImageData(this.image, 0, 0, area.x, area.y, area.w, area.h);
    this.prescaledContext.drawImage(this.source, area.x, area.y, area.w, area.h,
                                    area.x * kx, area.y * ky, area.w * kx, area.h * ky);
    // The output pixels whose filter reads a changed prescaled pixel: one prescaled pixel
    // around the change, and one output pixel more for rounding.
    const reach = (start, end, placeStart, placeLength, prescaledLength) => {
      const to = at => placeStart + at * placeLength / prescaledLength;
      return [Math.max(placeStart, Math.floor(to(start - 1)) - 1),
              Math.min(placeStart + placeLength, Math.ceil(to(end + 1)) + 1)];
    };
    const [left, right] = reach(area.x * kx, (area.x + area.w) * kx, place.x, place.w, this.prescaled.width);
    const [top, bottom] = reach(area.y * ky, (area.y + area.h) * ky, place.y, place.h, this.prescaled.height);
    const context = this.context;
    context.save();
    context.beginPath();
    context.rect(left, top, right - left, bottom - top);
    context.clip();
    context.drawImage(this.prescaled, place.x, place.y, place.w, place.h);
    context.restore();
  }
}
