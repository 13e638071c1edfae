// What the vendored and generated classic scripts define where they are
// loaded: the page's modules reach them only there.

/** The charting library (vendor/echarts/), loaded the first time a chart is drawn. */
declare const echarts: any;
