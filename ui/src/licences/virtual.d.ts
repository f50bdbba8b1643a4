// The licence list the build generates (scripts/licences.mjs), served to the
// page as a module of its own by the web build.
declare module "virtual:quillomere-licences" {
  const data: import("./licenceData").LicenceData;
  export default data;
}
