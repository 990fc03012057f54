// The dendrogram page: the tree packed in the element #upgma-tree (merges
// and values as little-endian typed arrays in base64, labels as JSON text)
// drawn on a canvas with levels of detail, cut, searched and explored.
// Plain JavaScript, no network: everything it needs is in the page.
"use strict";

(() => {
  // ---- The packed tree ------------------------------------------------

  function bytesOf(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  // Typed arrays read the platform's byte order; every browser's is little-endian,
  // the order the writer packs.
  function int32sOf(base64) {
    return new Int32Array(bytesOf(base64).buffer);
  }

  function valuesOf(base64, type) {
    const buffer = bytesOf(base64).buffer;
    return type === "float64" ? new Float64Array(buffer) : new Float32Array(buffer);
  }

  // Things 1..n are nodes 0..n-1; merge j (from 0) is node n + j, its keep
  // group on the left and its drop group on the right, as upgma-tree
  // lays the leaves out.
  class Tree {
    constructor(packed) {
      const n = packed.count;
      this.n = n;
      this.kind = packed.kind;
      this.self = packed.self === null ? NaN : packed.self;
      this.certain = packed.certain;
      this.labels = packed.labels;
      this.keep = int32sOf(packed.keep);
      this.drop = int32sOf(packed.drop);
      this.values = valuesOf(packed.value, packed.values);
      this.build();
    }

    build() {
      const n = this.n;
      const nodes = 2 * n - 1;
      this.nodes = nodes;
      this.root = nodes - 1;
      this.left = new Int32Array(nodes).fill(-1);
      this.right = new Int32Array(nodes).fill(-1);
      this.parent = new Int32Array(nodes).fill(-1);
      this.size = new Int32Array(nodes).fill(1);
      this.first = new Int32Array(nodes);
      this.centre = new Float64Array(nodes);
      this.height = new Float64Array(nodes);
      const nodeOfLabel = new Int32Array(n + 1);
      for (let t = 1; t <= n; ++t) nodeOfLabel[t] = t - 1;
      let low = 0;
      let high = 0;
      for (let j = 0; j < n - 1; ++j) {
        const node = n + j;
        const l = nodeOfLabel[this.keep[j]];
        const r = nodeOfLabel[this.drop[j]];
        this.left[node] = l;
        this.right[node] = r;
        this.parent[l] = node;
        this.parent[r] = node;
        this.size[node] = this.size[l] + this.size[r];
        const h = this.heightAtValue(this.values[j]);
        this.height[node] = h;
        if (Number.isFinite(h)) {
          low = Math.min(low, h);
          high = Math.max(high, h);
        }
        nodeOfLabel[this.keep[j]] = node;
      }
      this.lowest = low;
      this.highest = high > low ? high : low + 1;
      // Positions from the root down, centres from the leaves up.
      this.first[this.root] = 0;
      for (let node = this.root; node >= n; --node) {
        this.first[this.left[node]] = this.first[node];
        this.first[this.right[node]] = this.first[node] + this.size[this.left[node]];
      }
      this.leafAt = new Int32Array(n);
      for (let t = 0; t < n; ++t) {
        this.leafAt[this.first[t]] = t;
        this.centre[t] = this.first[t] + 0.5;
      }
      for (let node = n; node < nodes; ++node) {
        this.centre[node] = (this.centre[this.left[node]] + this.centre[this.right[node]]) / 2;
      }
    }

    // Heights: a dissimilarity as it is, a similarity as self - value.
    heightAtValue(value) {
      return this.kind === "sim" ? this.self - value : value;
    }

    valueAtHeight(h) {
      return this.kind === "sim" ? this.self - h : h;
    }

    mergeHeight(j) {
      return this.height[this.n + j];
    }

    // The groups of the merges marked applied, numbered by their first
    // thing in input order, as upgma-tree's groups file numbers them.
    groupsOf(applied) {
      const n = this.n;
      const sets = new Int32Array(n + 1);
      for (let t = 0; t <= n; ++t) sets[t] = t;
      const find = (t) => {
        while (sets[t] !== t) t = sets[t] = sets[sets[t]];
        return t;
      };
      for (let j = 0; j < n - 1; ++j) {
        if (applied[j]) sets[find(this.drop[j])] = find(this.keep[j]);
      }
      const groupOfSet = new Int32Array(n + 1);
      const group = new Int32Array(n);
      let count = 0;
      for (let t = 1; t <= n; ++t) {
        const set = find(t);
        if (groupOfSet[set] === 0) groupOfSet[set] = ++count;
        group[t - 1] = groupOfSet[set];
      }
      return { group, count };
    }

    // The group of each node whose leaves are all in one group, else 0.
    nodeGroups(group) {
      const of = new Int32Array(this.nodes);
      of.set(group);
      for (let node = this.n; node < this.nodes; ++node) {
        const l = of[this.left[node]];
        of[node] = l === of[this.right[node]] ? l : 0;
      }
      return of;
    }

    // Exactly k groups: the first n - k merges.
    cutIntoGroups(k) {
      const n = this.n;
      const made = n - k;
      const applied = new Uint8Array(n - 1);
      applied.fill(1, 0, made);
      let line = null;
      if (made < n - 1) {
        const below = made === 0 ? 0 : this.mergeHeight(made - 1);
        line = (below + this.mergeHeight(made)) / 2;
      }
      return { applied, line };
    }

    // Every merge at `level` or below for dissimilarities, at `level` or
    // above for similarities, in the units of the values.
    cutAtLevel(level) {
      const applied = new Uint8Array(this.n - 1);
      const sim = this.kind === "sim";
      for (let j = 0; j < this.n - 1; ++j) {
        const v = this.values[j];
        applied[j] = sim ? v >= level : v <= level;
      }
      return { applied, line: this.heightAtValue(level) };
    }

    // The node under a place: the highest ancestor of the leaf at
    // `position` that stands at `h` or below.
    nodeAt(position, h) {
      if (position < 0 || position >= this.n) return -1;
      let node = this.leafAt[position];
      if (h > this.height[this.root]) return -1;
      while (this.parent[node] >= 0 && this.height[this.parent[node]] <= h) node = this.parent[node];
      return node;
    }

    // The things of a node in leaf order.
    membersOf(node, most = Infinity) {
      const members = [];
      const end = this.first[node] + Math.min(this.size[node], most);
      for (let p = this.first[node]; p < end; ++p) members.push(this.leafAt[p]);
      return members;
    }
  }

  // ---- A max-heap of nodes by size, for the levels of detail ----------

  class NodeHeap {
    constructor(size, capacity) {
      this.key = size;
      this.items = new Int32Array(capacity);
      this.length = 0;
    }
    push(node) {
      const items = this.items;
      const key = this.key;
      let i = this.length++;
      while (i > 0) {
        const up = (i - 1) >> 1;
        if (key[items[up]] >= key[node]) break;
        items[i] = items[up];
        i = up;
      }
      items[i] = node;
    }
    pop() {
      const items = this.items;
      const key = this.key;
      const top = items[0];
      const last = items[--this.length];
      let i = 0;
      for (;;) {
        let child = 2 * i + 1;
        if (child >= this.length) break;
        if (child + 1 < this.length && key[items[child + 1]] > key[items[child]]) ++child;
        if (key[items[child]] <= key[last]) break;
        items[i] = items[child];
        i = child;
      }
      items[i] = last;
      return top;
    }
  }

  // ---- Numbers for people ---------------------------------------------

  function shortNumber(x) {
    if (!Number.isFinite(x)) return String(x);
    if (x === 0) return "0";
    const text = Math.abs(x) >= 1e6 || Math.abs(x) < 1e-4 ? x.toExponential(4) : String(Number(x.toPrecision(6)));
    return text.replace(/\.?0+e/, "e");
  }

  function niceStep(span, most) {
    const raw = span / Math.max(1, most);
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    for (const m of [1, 2, 5, 10]) if (m * power >= raw) return m * power;
    return 10 * power;
  }

  // ---- The page -------------------------------------------------------

  const palette = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b", "#e377c2",
                   "#bcbd22", "#7f7f7f"];
  const plainColour = "#333";
  const matchColour = "#e6007e";
  const expandPixels = 3;      // a node narrower than this on screen is drawn as one wedge
  const expandBudget = 24000;  // the most nodes opened in one drawing
  const labelFont = 11;

  function element(tag, attributes = {}, parent = null) {
    const made = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes)) {
      if (name === "text") made.textContent = value;
      else made.setAttribute(name, value);
    }
    if (parent) parent.appendChild(made);
    return made;
  }

  class Page {
    constructor(tree, title) {
      this.tree = tree;
      this.title = title;
      this.orientation = "left";
      this.cutState = null;    // {k} or {height}
      this.cut = null;         // {group, count, nodeGroup, line}
      this.query = "";
      this.matched = null;     // Uint8Array by thing, or null
      this.matchCount = 0;
      this.selected = null;    // {node} or {group}
      this.hovered = -1;
      this.frameTimes = [];
      this.drawPending = false;
      this.buildDom();
      this.fit();
    }

    // -- The controls --

    buildDom() {
      document.title = this.title;
      const bar = element("div", { id: "toolbar" }, document.body);
      element("span", { class: "title", text: this.title }, bar);
      this.fitButton = element("button", { type: "button", text: "Fit", title: "Fit to window (0)" }, bar);
      this.turnButton = element("button", { type: "button", text: "Root top", title: "Orientation (o)" }, bar);
      const cutBox = element("span", { class: "group" }, bar);
      element("label", { for: "cut-mode", text: "Cut" }, cutBox);
      this.cutMode = element("select", { id: "cut-mode" }, cutBox);
      for (const [value, text] of [["none", "none"], ["k", "groups"], ["height", this.tree.kind === "sim" ? "similarity" : "height"]]) {
        element("option", { value, text }, this.cutMode);
      }
      this.cutSlider = element("input", { type: "range", min: "0", max: "1000", value: "0", id: "cut-slider" }, cutBox);
      this.cutBox = element("input", { type: "text", id: "cut-value", size: "10", inputmode: "decimal" }, cutBox);
      this.cutCount = element("output", { id: "group-count" }, cutBox);
      const searchBox = element("span", { class: "group" }, bar);
      element("label", { for: "search", text: "Search" }, searchBox);
      this.searchInput = element("input", { type: "search", id: "search", size: "16" }, searchBox);
      this.searchCount = element("output", { id: "match-count" }, searchBox);
      this.stage = element("div", { id: "stage" }, document.body);
      this.canvas = element("canvas", { id: "tree" }, this.stage);
      this.overlay = element("canvas", { id: "overlay", tabindex: "0" }, this.stage);
      this.tip = element("div", { id: "tip", hidden: "" }, this.stage);
      this.panel = element("div", { id: "selection", hidden: "" }, document.body);
      this.panelHead = element("div", { class: "head" }, this.panel);
      const buttons = element("div", { class: "buttons" }, this.panel);
      this.textButton = element("button", { type: "button", text: "Members as text" }, buttons);
      this.csvButton = element("button", { type: "button", text: "CSV" }, buttons);
      this.closeButton = element("button", { type: "button", text: "Close" }, buttons);
      this.panelList = element("pre", {}, this.panel);
      this.wire();
      this.showCutControls();
    }

    wire() {
      this.fitButton.addEventListener("click", () => { this.fit(); this.changed(); });
      this.turnButton.addEventListener("click", () => this.turn());
      this.cutMode.addEventListener("change", () => this.cutModeChanged());
      this.cutSlider.addEventListener("input", () => this.sliderMoved());
      this.cutBox.addEventListener("change", () => this.boxChanged());
      this.searchInput.addEventListener("input", () => this.search(this.searchInput.value));
      this.textButton.addEventListener("click", () => this.download("text"));
      this.csvButton.addEventListener("click", () => this.download("csv"));
      this.closeButton.addEventListener("click", () => this.select(null));
      const o = this.overlay;
      o.addEventListener("wheel", (e) => this.wheel(e), { passive: false });
      o.addEventListener("pointerdown", (e) => this.pointerDown(e));
      o.addEventListener("pointermove", (e) => this.pointerMove(e));
      o.addEventListener("pointerup", (e) => this.pointerUp(e));
      o.addEventListener("pointercancel", (e) => this.pointerUp(e));
      o.addEventListener("pointerleave", () => this.hover(-1));
      o.addEventListener("keydown", (e) => this.key(e));
      // The bar of controls may wrap onto more lines as its texts change.
      new ResizeObserver(() => {
        const box = this.stage.getBoundingClientRect();
        if (Math.floor(box.width) === this.width && Math.floor(box.height) === this.heightPx) return;
        this.resize();
        this.requestDraw();
      }).observe(this.stage);
      window.addEventListener("hashchange", () => this.readState());
      this.pointers = new Map();
    }

    // -- The view: leaf positions [u0, u1] and heights [h0, h1] on screen --

    fit() {
      const t = this.tree;
      this.u0 = 0;
      this.u1 = t.n;
      const span = t.highest - t.lowest;
      this.h0 = t.lowest - span * 0.01;
      this.h1 = t.highest + span * 0.03;
    }

    resize() {
      const ratio = window.devicePixelRatio || 1;
      const box = this.stage.getBoundingClientRect();
      this.width = Math.max(50, Math.floor(box.width));
      this.heightPx = Math.max(50, Math.floor(box.height));
      for (const c of [this.canvas, this.overlay]) {
        c.width = Math.round(this.width * ratio);
        c.height = Math.round(this.heightPx * ratio);
        c.style.width = this.width + "px";
        c.style.height = this.heightPx + "px";
      }
      this.ratio = ratio;
      const axis = this.orientation === "left" ? 34 : 58;
      const labels = this.orientation === "left" ? Math.min(220, this.width * 0.25) : Math.min(160, this.heightPx * 0.3);
      if (this.orientation === "left") {
        this.leafStart = 8; this.leafLength = this.heightPx - axis - 16;
        this.heightStart = 12; this.heightLength = this.width - labels - 20;
      } else {
        this.leafStart = axis + 12; this.leafLength = this.width - axis - 24;
        this.heightStart = 10; this.heightLength = this.heightPx - labels - 16;
      }
      this.labelRoom = labels;
    }

    leafPixel(u) { return this.leafStart + (u - this.u0) / (this.u1 - this.u0) * this.leafLength; }
    heightPixel(h) { return this.heightStart + (this.h1 - h) / (this.h1 - this.h0) * this.heightLength; }
    leafAtPixel(p) { return this.u0 + (p - this.leafStart) / this.leafLength * (this.u1 - this.u0); }
    heightAtPixel(p) { return this.h1 - (p - this.heightStart) / this.heightLength * (this.h1 - this.h0); }

    // Screen place (x, y) of leaf position u and height h.
    place(u, h) {
      const a = this.leafPixel(u);
      const b = this.heightPixel(h);
      return this.orientation === "left" ? [b, a] : [a, b];
    }

    // Leaf position and height of a screen place.
    unplace(x, y) {
      return this.orientation === "left" ? [this.leafAtPixel(y), this.heightAtPixel(x)]
                                         : [this.leafAtPixel(x), this.heightAtPixel(y)];
    }

    zoomLeaves(factor, atPixel) {
      const n = this.tree.n;
      const at = this.leafAtPixel(atPixel);
      let span = (this.u1 - this.u0) * factor;
      span = Math.min(Math.max(span, 4), n * 1.5);
      const share = (at - this.u0) / (this.u1 - this.u0);
      this.u0 = at - share * span;
      this.u1 = this.u0 + span;
      this.clampLeaves();
    }

    zoomHeights(factor, atPixel) {
      const at = this.heightAtPixel(atPixel);
      const whole = this.tree.highest - this.tree.lowest;
      let span = (this.h1 - this.h0) * factor;
      span = Math.min(Math.max(span, whole * 1e-9), whole * 4);
      const share = (this.h1 - at) / (this.h1 - this.h0);
      this.h1 = at + share * span;
      this.h0 = this.h1 - span;
    }

    panPixels(dLeaf, dHeight) {
      const du = dLeaf / this.leafLength * (this.u1 - this.u0);
      this.u0 -= du;
      this.u1 -= du;
      this.clampLeaves();
      const dh = dHeight / this.heightLength * (this.h1 - this.h0);
      this.h0 += dh;
      this.h1 += dh;
    }

    clampLeaves() {
      const n = this.tree.n;
      const span = this.u1 - this.u0;
      const slack = span * 0.5;
      if (this.u0 < -slack) { this.u0 = -slack; this.u1 = this.u0 + span; }
      if (this.u1 > n + slack) { this.u1 = n + slack; this.u0 = this.u1 - span; }
    }

    turn(orientation) {
      this.orientation = orientation || (this.orientation === "left" ? "top" : "left");
      this.turnButton.textContent = this.orientation === "left" ? "Root top" : "Root left";
      this.resize();
      this.changed();
    }

    // -- Drawing --

    requestDraw() {
      if (this.drawPending) return;
      this.drawPending = true;
      requestAnimationFrame((stamp) => {
        this.drawPending = false;
        this.draw(stamp);
      });
    }

    draw(stamp) {
      const started = performance.now();
      const ctx = this.canvas.getContext("2d");
      ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
      ctx.clearRect(0, 0, this.width, this.heightPx);
      this.drawTree(ctx);
      this.drawLines(ctx);
      this.drawMatches(ctx);
      this.drawLabels(ctx);
      this.drawAxis(ctx);
      this.drawOverlay();
      const took = performance.now() - started;
      this.frameTimes.push({ at: stamp === undefined ? started : stamp, took });
      if (this.frameTimes.length > 600) this.frameTimes.splice(0, 300);
    }

    colourOf(node) {
      if (!this.cut) return 0;
      const g = this.cut.nodeGroup[node];
      return g === 0 ? 0 : 1 + ((g - 1) % palette.length);
    }

    visible(node) {
      const t = this.tree;
      return t.first[node] + t.size[node] >= this.u0 && t.first[node] <= this.u1;
    }

    // The nodes opened largest first, down to a few pixels or the budget;
    // what is left is drawn as wedges, so a drawing costs about the same at
    // any size of tree.
    drawTree(ctx) {
      const t = this.tree;
      const lines = palette.map(() => new Path2D());
      lines.unshift(new Path2D());
      const wedges = lines.map(() => new Path2D());
      const perLeaf = this.leafLength / (this.u1 - this.u0);
      const heap = new NodeHeap(t.size, 2 * expandBudget + 4);
      const segment = (path, u, ha, hb) => {
        const [x1, y1] = this.place(u, ha);
        const [x2, y2] = this.place(u, hb);
        path.moveTo(x1, y1);
        path.lineTo(x2, y2);
      };
      const stem = (node, top) => segment(lines[this.colourOf(node)], t.centre[node], t.height[node], top);
      if (t.n === 1) return;
      stem(t.root, t.height[t.root] + (this.h1 - this.h0) * 0.015);
      heap.push(t.root);
      let opened = 0;
      while (heap.length > 0) {
        const node = heap.pop();
        const h = t.height[node];
        if (opened < expandBudget && t.size[node] * perLeaf >= expandPixels) {
          ++opened;
          const l = t.left[node];
          const r = t.right[node];
          const path = lines[this.colourOf(node)];
          const [x1, y1] = this.place(t.centre[l], h);
          const [x2, y2] = this.place(t.centre[r], h);
          path.moveTo(x1, y1);
          path.lineTo(x2, y2);
          for (const child of [l, r]) {
            if (!this.visible(child)) continue;
            stem(child, h);
            if (child >= t.n) heap.push(child);
          }
        } else {
          this.wedge(wedges[this.colourOf(node)], node);
        }
      }
      ctx.lineWidth = 1;
      for (let c = 0; c < lines.length; ++c) {
        const colour = c === 0 ? plainColour : palette[c - 1];
        ctx.fillStyle = colour;
        ctx.globalAlpha = 0.35;
        ctx.fill(wedges[c]);
        ctx.globalAlpha = 1;
        ctx.strokeStyle = colour;
        ctx.stroke(lines[c]);
        ctx.stroke(wedges[c]);
      }
    }

    // A node drawn whole: from its height down to its leaves' span.
    wedge(path, node) {
      const t = this.tree;
      const [xa, ya] = this.place(t.centre[node], t.height[node]);
      const [xb, yb] = this.place(t.first[node], 0);
      const [xc, yc] = this.place(t.first[node] + t.size[node], 0);
      path.moveTo(xa, ya);
      path.lineTo(xb, yb);
      path.lineTo(xc, yc);
      path.closePath();
    }

    // The cut and the certain height, across the leaves.
    drawLines(ctx) {
      const across = (h, colour, text) => {
        if (h === null || !Number.isFinite(h)) return;
        const [x1, y1] = this.place(this.u0, h);
        const [x2, y2] = this.place(this.u1, h);
        ctx.save();
        ctx.setLineDash([6, 4]);
        ctx.strokeStyle = colour;
        ctx.beginPath();
        ctx.moveTo(x1, y1);
        ctx.lineTo(x2, y2);
        ctx.stroke();
        ctx.fillStyle = colour;
        ctx.font = "11px sans-serif";
        ctx.fillText(text, x1 + 3, y1 + 12);
        ctx.restore();
      };
      if (this.tree.certain !== null) across(this.tree.heightAtValue(this.tree.certain), "#c60", "certain height");
      if (this.cut) across(this.cut.line, "#06c", "cut");
    }

    drawMatches(ctx) {
      if (!this.matched || this.matchCount === 0) return;
      const t = this.tree;
      const from = Math.max(0, Math.floor(this.u0));
      const to = Math.min(t.n, Math.ceil(this.u1));
      const pixels = Math.ceil(this.leafLength) + 1;
      const marked = new Uint8Array(pixels);
      for (let p = from; p < to; ++p) {
        if (!this.matched[t.leafAt[p]]) continue;
        const at = Math.floor(this.leafPixel(p + 0.5) - this.leafStart);
        if (at >= 0 && at < pixels) marked[at] = 1;
      }
      ctx.fillStyle = matchColour;
      const base = this.heightPixel(0);
      for (let i = 0; i < pixels; ++i) {
        if (!marked[i]) continue;
        const a = this.leafStart + i;
        if (this.orientation === "left") ctx.fillRect(base + 1, a - 1, 7, 3);
        else ctx.fillRect(a - 1, base + 1, 3, 7);
      }
    }

    drawLabels(ctx) {
      const t = this.tree;
      const perLeaf = this.leafLength / (this.u1 - this.u0);
      if (perLeaf < labelFont) return;
      const from = Math.max(0, Math.floor(this.u0));
      const to = Math.min(t.n, Math.ceil(this.u1));
      const size = Math.min(labelFont + 3, Math.floor(perLeaf * 0.8));
      ctx.save();
      ctx.font = size + "px sans-serif";
      ctx.textBaseline = "middle";
      const base = this.heightPixel(0) + 10;
      for (let p = from; p < to; ++p) {
        const thing = t.leafAt[p];
        const text = t.labels[thing];
        const a = this.leafPixel(p + 0.5);
        ctx.fillStyle = this.matched && this.matched[thing] ? matchColour : plainColour;
        if (this.orientation === "left") {
          ctx.fillText(text, base, a, this.labelRoom - 12);
        } else {
          ctx.save();
          ctx.translate(a, base);
          ctx.rotate(Math.PI / 2);
          ctx.fillText(text, 0, 0, this.labelRoom - 12);
          ctx.restore();
        }
      }
      ctx.restore();
    }

    // The axis of heights, marked in the data's own units.
    drawAxis(ctx) {
      const t = this.tree;
      const left = this.orientation === "left";
      // Marks about 90 pixels apart across the page, 45 down it.
      const step = niceStep(this.h1 - this.h0, this.heightLength / (left ? 90 : 45));
      ctx.save();
      ctx.strokeStyle = "#666";
      ctx.fillStyle = "#444";
      ctx.font = "11px sans-serif";
      const line = left ? this.leafStart + this.leafLength + 8 : this.leafStart - 8;
      ctx.beginPath();
      if (left) {
        ctx.moveTo(this.heightStart, line);
        ctx.lineTo(this.heightStart + this.heightLength, line);
      } else {
        ctx.moveTo(line, this.heightStart);
        ctx.lineTo(line, this.heightStart + this.heightLength);
      }
      const firstValue = Math.ceil(t.valueAtHeight(t.kind === "sim" ? this.h1 : this.h0) / step) * step;
      for (let k = 0; k < 1000; ++k) {
        const value = firstValue + k * step;
        const h = t.heightAtValue(value);
        if (h < this.h0 - step || h > this.h1 + step) break;
        const p = this.heightPixel(h);
        if (p < this.heightStart - 1 || p > this.heightStart + this.heightLength + 1) continue;
        const text = shortNumber(Math.abs(value) < step * 1e-9 ? 0 : value);
        if (left) {
          ctx.moveTo(p, line);
          ctx.lineTo(p, line + 4);
          ctx.textAlign = "center";
          ctx.fillText(text, p, line + 15);
        } else {
          ctx.moveTo(line, p);
          ctx.lineTo(line - 4, p);
          ctx.textAlign = "right";
          ctx.fillText(text, line - 6, p + 4);
        }
      }
      ctx.stroke();
      ctx.textAlign = "left";
      const name = t.kind === "sim" ? "similarity" : "dissimilarity";
      if (left) ctx.fillText(name, this.heightStart, line + 28);
      else {
        ctx.translate(10, this.heightStart + this.heightLength);
        ctx.rotate(-Math.PI / 2);
        ctx.fillText(name, 0, 0);
      }
      ctx.restore();
    }

    // The hovered node and the selection, on a canvas of their own so that
    // the pointer never redraws the tree.
    drawOverlay() {
      const ctx = this.overlay.getContext("2d");
      ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
      ctx.clearRect(0, 0, this.width, this.heightPx);
      const band = (from, to, h, colour) => {
        const [xa, ya] = this.place(from, h);
        const [xb, yb] = this.place(to, Math.min(0, this.tree.lowest));
        ctx.fillStyle = colour;
        ctx.fillRect(Math.min(xa, xb), Math.min(ya, yb), Math.max(1, Math.abs(xb - xa)), Math.max(1, Math.abs(yb - ya)));
      };
      const t = this.tree;
      if (this.selected && this.selected.node !== undefined) {
        const node = this.selected.node;
        band(t.first[node], t.first[node] + t.size[node], t.height[node], "rgba(255, 200, 0, 0.25)");
      } else if (this.selected && this.selected.group !== undefined && this.cut) {
        const line = this.cut.line === null ? t.height[t.root] : this.cut.line;
        for (const [from, to] of this.groupRuns(this.selected.group)) band(from, to, line, "rgba(255, 200, 0, 0.25)");
      }
      if (this.hovered >= 0) {
        const node = this.hovered;
        band(t.first[node], t.first[node] + t.size[node], t.height[node], "rgba(0, 120, 255, 0.12)");
      }
    }

    // The runs of leaf positions that hold a group's things.
    groupRuns(group) {
      const t = this.tree;
      const runs = [];
      let start = -1;
      for (let p = 0; p <= t.n; ++p) {
        const inside = p < t.n && this.cut.group[t.leafAt[p]] === group;
        if (inside && start < 0) start = p;
        if (!inside && start >= 0) { runs.push([start, p]); start = -1; }
      }
      return runs;
    }

    // -- Cuts --

    applyCut(state) {
      const t = this.tree;
      if (!state) {
        this.cutState = null;
        this.cut = null;
      } else {
        const made = state.k !== undefined ? t.cutIntoGroups(state.k) : t.cutAtLevel(state.height);
        const { group, count } = t.groupsOf(made.applied);
        this.cutState = state;
        this.cut = { group, count, nodeGroup: t.nodeGroups(group), line: made.line };
      }
      if (this.selected && this.selected.group !== undefined) this.select(null);
      this.showCutControls();
      this.changed();
      return this.cut ? this.cut.count : 0;
    }

    // The merge values, in order, that a slider of heights steps over.
    valueRange() {
      if (!this.range) {
        let low = Infinity;
        let high = -Infinity;
        for (const v of this.tree.values) {
          if (!Number.isFinite(v)) continue;
          low = Math.min(low, v);
          high = Math.max(high, v);
        }
        this.range = Number.isFinite(low) ? [low, high] : [0, 1];
      }
      return this.range;
    }

    showCutControls() {
      const s = this.cutState;
      const mode = !s ? "none" : s.k !== undefined ? "k" : "height";
      this.cutMode.value = mode;
      this.cutSlider.disabled = mode === "none";
      this.cutBox.disabled = mode === "none";
      const n = this.tree.n;
      if (mode === "k") {
        this.cutBox.value = String(s.k);
        this.cutSlider.value = String(Math.round(1000 * Math.log(s.k) / Math.log(Math.max(2, n))));
      } else if (mode === "height") {
        const [low, high] = this.valueRange();
        this.cutBox.value = shortNumber(s.height);
        const share = high > low ? (s.height - low) / (high - low) : 0;
        this.cutSlider.value = String(Math.round(1000 * share));
      } else {
        this.cutBox.value = "";
      }
      this.cutCount.textContent = this.cut ? this.cut.count + (this.cut.count === 1 ? " group" : " groups") : "";
    }

    cutModeChanged() {
      const mode = this.cutMode.value;
      if (mode === "none") this.applyCut(null);
      else if (mode === "k") this.applyCut({ k: Math.min(3, this.tree.n) });
      else {
        const [low, high] = this.valueRange();
        this.applyCut({ height: (low + high) / 2 });
      }
    }

    sliderMoved() {
      const share = Number(this.cutSlider.value) / 1000;
      if (this.cutMode.value === "k") {
        const k = Math.round(Math.exp(share * Math.log(Math.max(2, this.tree.n))));
        this.applyCut({ k: Math.min(Math.max(k, 1), this.tree.n) });
      } else if (this.cutMode.value === "height") {
        const [low, high] = this.valueRange();
        this.applyCut({ height: low + share * (high - low) });
      }
    }

    boxChanged() {
      const text = this.cutBox.value.trim();
      const number = Number(text);
      if (text === "" || !Number.isFinite(number)) return this.showCutControls();
      if (this.cutMode.value === "k") {
        if (!Number.isInteger(number) || number < 1 || number > this.tree.n) return this.showCutControls();
        this.applyCut({ k: number });
      } else if (this.cutMode.value === "height") {
        this.applyCut({ height: number });
      }
    }

    // -- Search --

    search(text) {
      const t = this.tree;
      this.query = text;
      if (this.searchInput.value !== text) this.searchInput.value = text;
      if (text === "") {
        this.matched = null;
        this.matchCount = 0;
      } else {
        if (!this.lowered) this.lowered = t.labels.map((label) => label.toLowerCase());
        const wanted = text.toLowerCase();
        const matched = new Uint8Array(t.n);
        let count = 0;
        for (let i = 0; i < t.n; ++i) {
          if (this.lowered[i].includes(wanted)) {
            matched[i] = 1;
            ++count;
          }
        }
        this.matched = matched;
        this.matchCount = count;
      }
      this.searchCount.textContent = text === "" ? "" : this.matchCount + (this.matchCount === 1 ? " match" : " matches");
      this.changed();
      return this.matchCount;
    }

    // -- Pointer and keys --

    eventPlace(e) {
      const box = this.overlay.getBoundingClientRect();
      return [e.clientX - box.left, e.clientY - box.top];
    }

    leafAxisOf(x, y) { return this.orientation === "left" ? y : x; }
    heightAxisOf(x, y) { return this.orientation === "left" ? x : y; }

    wheel(e) {
      e.preventDefault();
      const [x, y] = this.eventPlace(e);
      const delta = e.deltaY || e.deltaX;
      const factor = Math.exp(delta * (e.deltaMode === 1 ? 0.05 : 0.002));
      if (e.altKey || e.shiftKey) this.zoomHeights(factor, this.heightAxisOf(x, y));
      else this.zoomLeaves(factor, this.leafAxisOf(x, y));
      this.changed();
    }

    pointerDown(e) {
      this.overlay.focus();
      this.overlay.setPointerCapture(e.pointerId);
      const [x, y] = this.eventPlace(e);
      this.pointers.set(e.pointerId, { x, y, startX: x, startY: y });
    }

    pointerMove(e) {
      const [x, y] = this.eventPlace(e);
      const held = this.pointers.get(e.pointerId);
      if (!held) {
        const [u, h] = this.unplace(x, y);
        this.hover(this.tree.nodeAt(Math.floor(u), h), x, y);
        return;
      }
      if (this.pointers.size === 2) {
        const [a, b] = [...this.pointers.values()];
        const other = a === held ? b : a;
        const before = Math.abs(this.leafAxisOf(held.x - other.x, held.y - other.y));
        const after = Math.abs(this.leafAxisOf(x - other.x, y - other.y));
        if (before > 4 && after > 4) this.zoomLeaves(before / after, this.leafAxisOf((x + other.x) / 2, (y + other.y) / 2));
      } else {
        this.panPixels(this.leafAxisOf(x - held.x, y - held.y), this.heightAxisOf(x - held.x, y - held.y));
      }
      held.x = x;
      held.y = y;
      this.changed();
    }

    pointerUp(e) {
      const held = this.pointers.get(e.pointerId);
      this.pointers.delete(e.pointerId);
      if (!held || this.pointers.size > 0) return;
      const [x, y] = this.eventPlace(e);
      if (Math.abs(x - held.startX) + Math.abs(y - held.startY) > 4) return;
      const [u, h] = this.unplace(x, y);
      const position = Math.floor(u);
      if (position < 0 || position >= this.tree.n) return this.select(null);
      if (this.cut) this.select({ group: this.cut.group[this.tree.leafAt[position]] });
      else {
        const node = this.tree.nodeAt(position, h);
        this.select(node >= 0 ? { node } : null);
      }
    }

    key(e) {
      const step = 40;
      const moves = {
        ArrowLeft: [step, 0], ArrowRight: [-step, 0], ArrowUp: [0, step], ArrowDown: [0, -step],
      };
      if (moves[e.key]) {
        const [dx, dy] = moves[e.key];
        this.panPixels(this.leafAxisOf(dx, dy), this.heightAxisOf(dx, dy));
      } else if (e.key === "+" || e.key === "=") this.zoomLeaves(0.8, this.leafStart + this.leafLength / 2);
      else if (e.key === "-") this.zoomLeaves(1.25, this.leafStart + this.leafLength / 2);
      else if (e.key === "0" || e.key === "f") this.fit();
      else if (e.key === "o") return this.turn();
      else if (e.key === "Escape") return this.select(null);
      else return;
      e.preventDefault();
      this.changed();
    }

    hover(node, x, y) {
      if (node === this.hovered) return this.moveTip(x, y);
      this.hovered = node;
      if (node < 0) {
        this.tip.hidden = true;
      } else {
        const t = this.tree;
        const names = t.membersOf(node, 5).map((thing) => t.labels[thing]);
        const more = t.size[node] > names.length ? ", \u2026" : "";
        const lines = [];
        if (node >= t.n) lines.push((t.kind === "sim" ? "similarity " : "height ") + shortNumber(t.values[node - t.n]));
        lines.push(t.size[node] + (t.size[node] === 1 ? " thing" : " things"));
        lines.push(names.join(", ") + more);
        this.tip.textContent = lines.join("\n");
        this.tip.hidden = false;
        this.moveTip(x, y);
      }
      this.drawOverlay();
    }

    moveTip(x, y) {
      if (this.tip.hidden || x === undefined) return;
      this.tip.style.left = Math.min(x + 14, this.width - 260) + "px";
      this.tip.style.top = Math.min(y + 14, this.heightPx - 70) + "px";
    }

    // -- The selection and its members --

    selectedThings() {
      const t = this.tree;
      if (!this.selected) return [];
      if (this.selected.node !== undefined) return t.membersOf(this.selected.node);
      const things = [];
      for (let i = 0; i < t.n; ++i) if (this.cut.group[i] === this.selected.group) things.push(i);
      return things;
    }

    select(selection) {
      this.selected = selection;
      if (!selection) {
        this.panel.hidden = true;
      } else {
        const things = this.selectedThings();
        const t = this.tree;
        let head = selection.group !== undefined ? "Group " + selection.group : "Node";
        head += ": " + things.length + (things.length === 1 ? " thing" : " things");
        if (selection.node !== undefined && selection.node >= t.n) {
          head += " joined at " + shortNumber(t.values[selection.node - t.n]);
        }
        this.panelHead.textContent = head;
        const shown = things.slice(0, 500).map((thing) => t.labels[thing]);
        if (things.length > shown.length) shown.push("\u2026 and " + (things.length - shown.length) + " more");
        this.panelList.textContent = shown.join("\n");
        this.panel.hidden = false;
      }
      this.drawOverlay();
    }

    download(form) {
      const t = this.tree;
      const things = this.selectedThings();
      let text;
      if (form === "csv") {
        const quoted = (s) => (/[",\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s);
        text = "thing,label" + (this.cut ? ",group" : "") + "\r\n";
        for (const thing of things) {
          text += (thing + 1) + "," + quoted(t.labels[thing]) + (this.cut ? "," + this.cut.group[thing] : "") + "\r\n";
        }
      } else {
        text = things.map((thing) => t.labels[thing]).join("\n") + "\n";
      }
      const link = element("a", {
        href: URL.createObjectURL(new Blob([text], { type: form === "csv" ? "text/csv" : "text/plain" })),
        download: "members." + (form === "csv" ? "csv" : "txt"),
      });
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }

    // -- The state in the address's fragment --

    changed() {
      this.requestDraw();
      clearTimeout(this.stateTimer);
      this.stateTimer = setTimeout(() => this.writeState(), 250);
    }

    writeState() {
      const parts = [];
      if (this.cutState) parts.push("cut=" + (this.cutState.k !== undefined ? "k:" + this.cutState.k : "h:" + this.cutState.height));
      if (this.query) parts.push("q=" + encodeURIComponent(this.query));
      parts.push("v=" + [this.u0, this.u1, this.h0, this.h1].map((x) => Number(x.toPrecision(8))).join(","));
      if (this.orientation !== "left") parts.push("o=" + this.orientation);
      const fragment = "#" + parts.join("&");
      if (fragment === location.hash) return;
      this.written = fragment;
      try {
        history.replaceState(null, "", fragment);
      } catch (error) {
        // A page shown from text (a notebook's frame) has no address to keep.
      }
    }

    readState() {
      if (location.hash === this.written) return;
      const fields = new Map();
      for (const part of location.hash.replace(/^#/, "").split("&")) {
        const at = part.indexOf("=");
        if (at > 0) fields.set(part.slice(0, at), part.slice(at + 1));
      }
      if (fields.get("o") === "top" || fields.get("o") === "left") this.turn(fields.get("o"));
      const view = (fields.get("v") || "").split(",").map(Number);
      if (view.length === 4 && view.every(Number.isFinite) && view[1] > view[0] && view[3] > view[2]) {
        [this.u0, this.u1, this.h0, this.h1] = view;
      }
      const cut = fields.get("cut") || "";
      const k = /^k:(\d+)$/.exec(cut);
      const h = /^h:(.+)$/.exec(cut);
      if (k && Number(k[1]) >= 1 && Number(k[1]) <= this.tree.n) this.applyCut({ k: Number(k[1]) });
      else if (h && Number.isFinite(Number(h[1]))) this.applyCut({ height: Number(h[1]) });
      if (fields.has("q")) {
        try {
          this.search(decodeURIComponent(fields.get("q")));
        } catch (error) {
          // A fragment that is not percent-encoded text: no search.
        }
      }
      this.requestDraw();
    }
  }

  // ---- The interface for tests and embedding --------------------------

  function interfaceOf(page) {
    return {
      get count() { return page.tree.n; },
      // cut({k}) or cut({height}) (a value in the data's units); cut() takes it away.
      // The number of groups.
      cut(how) {
        if (!how) return page.applyCut(null);
        if (how.k !== undefined) {
          if (!Number.isInteger(how.k) || how.k < 1 || how.k > page.tree.n) {
            throw new RangeError("k must be a whole number from 1 to " + page.tree.n);
          }
          return page.applyCut({ k: how.k });
        }
        if (typeof how.height !== "number") throw new TypeError("cut takes {k} or {height}");
        return page.applyCut({ height: how.height });
      },
      // The group of every thing in input order; null without a cut.
      groups() { return page.cut ? Array.from(page.cut.group) : null; },
      search(text) { return page.search(String(text)); },
      fit() { page.fit(); page.changed(); },
      orientation(o) { if (o) page.turn(o); return page.orientation; },
      view(v) {
        if (v) {
          for (const name of ["u0", "u1", "h0", "h1"]) if (typeof v[name] === "number") page[name] = v[name];
          page.changed();
        }
        return { u0: page.u0, u1: page.u1, h0: page.h0, h1: page.h1 };
      },
      zoom(factor) { page.zoomLeaves(factor, page.leafStart + page.leafLength / 2); page.changed(); },
      pan(pixels) { page.panPixels(pixels, 0); page.changed(); },
      draw() { page.draw(); },
      // What each drawing took, in milliseconds, and when it was made.
      frames() { return page.frameTimes.slice(); },
      timings: page.timings,
    };
  }

  function start() {
    const begun = performance.now();
    const packed = JSON.parse(document.getElementById("upgma-tree").textContent);
    const tree = new Tree(packed);
    const built = performance.now();
    const page = new Page(tree, packed.title);
    page.timings = { start: begun, built };
    page.resize();
    page.readState();
    page.draw();
    page.timings.ready = performance.now();
    window.dendrogram = interfaceOf(page);
    document.body.dataset.ready = "1";
    page.overlay.focus();
  }

  start();
})();
