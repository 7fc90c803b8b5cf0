// Stands in for the Matrix SDK's end-to-end encryption module in the bundle. This front end never
// initialises encryption (messages travel as plain JSON), so the module and its 5 MB WebAssembly
// file would only be dead weight in the executable's asset table.
export async function initRustCrypto(): Promise<never> {
  throw new Error('End-to-end encryption is not part of this build');
}
