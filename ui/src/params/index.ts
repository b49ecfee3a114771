// The page's parameter model: indices and Upper/Lower mappings, display rows, value curves,
// read-outs and typed values, and module identifiers. Pure functions and tables, no state.
export * from './param-ids';
export * from './enum-labels';
export { DisplayRowOf, IndicesWithDisplayRow, kDefaultDecimals, type Curve, type DisplayRow } from './display-rows';
export { kCurveTables, type CurveName } from './curve-tables.generated';
export { NormalizedToReal, RealToNormalized } from './value-curves';
export * from './param-meta';
export * from './value-format';
export * from './module-ids';
